// SPDX-License-Identifier: MIT
// realtime.h -- the core every host runs on: the PC clock brought up to a platform's monotonic
// time, the waits until the next moment anything can happen (a tick boundary, a retrace edge
// the program watches, a present, a blink, a sound feed), recording and replaying edge by edge
// (lockstep), a replay's pace, a script's lines at their ticks, and the player's input on its
// way into the PC (through the input hold, so that a tap lasts a tick).
//
// A platform supplies only what is its own (HostPlatform): its time, a wait, its input, its
// sound and its picture (made with HostPicture, host/picture.h). The core is the PcHost. The
// headless host is a platform without real time: the clock moves edge by edge, each at once.
#pragma once
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "host/input_hold.h"
#include "host/script.h"
#include "host/script_play.h"
#include "host/speaker.h"
#include "pc/pc_host.h"

// How a host runs the PC. Recording and replaying move its clock edge by edge, as the headless
// host does (see record.h); a replay plays `replay` (which the core takes over, moving from it)
// at its own pace instead of the player's input. A recording's replay ends when it outlives its
// last line; a test script's (`script`) runs on 10,000 ticks more first.
struct HostRun {
    bool record = false;
    HlScript* replay = nullptr;
    bool script = false;
};

class HostRealtime;

// What a platform (a window system, a browser page) gives the core.
class HostPlatform {
public:
    virtual ~HostPlatform() = default;
    // Whether the platform runs in real time. One that does not (the headless host's virtual
    // time) is never asked to wait, look or present: the clock moves in idle alone, edge by
    // edge, each at once, and a run replays its script.
    virtual bool real_time() const { return true; }
    // Real time in timer clocks since the platform opened; it never goes back.
    virtual uint64_t now() = 0;
    // Sleep `ms` (at least 1), or less when input arrives; true when input came (or may have).
    virtual bool wait(int ms) = 0;
    // Whether input waits to be taken: cheap to ask, true when the platform cannot tell.
    virtual bool input_waiting() { return true; }
    // Hand the input to the core (HostRealtime's key, buttons, pointer, joy, close).
    // `events`: the platform's event queue too; false after a wait that timed out, when only
    // what is polled (a stick) can have moved.
    virtual void take_input(bool events) = 0;
    // A speaker edge (`hz`: the tone's frequency as the program asked for it), and the sound
    // rendered up to PC clock `clock`; whether it still sounds (its queue wants feeding while
    // it does).
    virtual void speaker(const SpeakerEdge& e, uint32_t hz) = 0;
    virtual void feed_sound(uint64_t clock) = 0;
    virtual bool sounding() const = 0;
    // Show the PC's screens as they are at PC clock `clock`.
    virtual void present(uint64_t clock) = 0;
    // Whether a present now would show anything new; whether what is on show blinks (a text
    // screen: its blink and cursor phases change the picture).
    virtual bool picture_changed(uint64_t clock) = 0;
    virtual bool blinks() = 0;
    // The program moved the pointer to driver position (x, y): move the platform's pointer
    // there if it can; true when the driver and the platform now agree.
    virtual bool pointer_moved(int16_t x, int16_t y) {
        (void)x;
        (void)y;
        return true;
    }
    // A script's snapshot line of tick `tick` at PC clock `clock`, the screen as it is.
    virtual void snapshot(uint64_t tick, const std::string& name, uint64_t clock) {
        (void)tick;
        (void)name;
        (void)clock;
    }
    // The PC was reset with the core attached.
    virtual void attached() {}
    // What the program wrote to standard output (the terminal has it already).
    virtual void program_output(const char* s, size_t n) {
        (void)s;
        (void)n;
    }
    // Runs last on the exit list.
    virtual void shutdown() = 0;

protected:
    friend class HostRealtime;
    HostRealtime* core = nullptr;  // set when the core takes the platform
};

// How often the core looks at the platform (input, sound) and presents at most.
struct HostPacing {
    uint64_t look_period;
    uint64_t present_period;
};

class HostRealtime final : public PcHost {
public:
    HostRealtime(std::unique_ptr<HostPlatform> platform, const HostRun& run, HostPacing pacing);

    // PcHost
    void poll() override { catch_up(true); }
    void idle() override;
    void speaker_tone(uint64_t clock, uint32_t divisor, uint32_t hz) override {
        platform_->speaker({SpeakerEdge::TONE, clock, divisor}, hz);
    }
    void speaker_off(uint64_t clock) override { platform_->speaker({SpeakerEdge::OFF, clock, 0}, 0); }
    void speaker_level(uint64_t clock, int level) override {
        platform_->speaker({SpeakerEdge::LEVEL, clock, uint32_t(level ? 1 : 0)}, 0);
    }
    void mouse_moved(int16_t x, int16_t y) override;
    void stdout_write(const char* s, size_t n) override {
        PcHost::stdout_write(s, n);
        platform_->program_output(s, n);
    }
    void shutdown() override { platform_->shutdown(); }
    // A replay starts where its recording did, with the player's files it carries.
    time_t start_time() const override { return replay_ ? replay_->script().start : time(nullptr); }
    void attached() override;

    // The platform's input. A key by HID usage (during a replay Space pauses, Right held runs
    // four times as fast, Esc leaves; no key reaches the program); the mouse buttons (bit 0
    // left, bit 1 right) and the pointer in driver coordinates; a stick; the window or page
    // closed. None of it reaches the program during a replay.
    // `id` tells the hold apart keys of one usage from two sources (0: the usage itself).
    void key(uint16_t usage, bool down, bool ctrl, bool repeat, uint16_t id = 0);
    void buttons(uint16_t mask);
    void pointer(int16_t x, int16_t y);
    void forget_pointer() { last_x_ = last_y_ = -1; }  // send the next position even if the same
    void joy(float x, float y, uint16_t buttons);
    void close();

    // A replay's controls (nothing without one).
    bool replaying() const { return replay_ != nullptr; }
    bool recording_or_replaying() const { return lockstep_; }
    void replay_pause(bool paused) { repace(speed_, paused); }
    bool replay_paused() const { return paused_; }
    void replay_speed(uint32_t speed) { repace(speed < 1 ? 1 : speed, paused_); }
    void replay_leave();

    // Hold the PC clock (`held`), or let it go on from where it stood; real time spent held
    // never reaches the program (nor, during a replay, its pace). While held, the sound runs
    // dry and stops, the picture holds, and input waits for the clock.
    void pause(bool held);
    bool paused() const { return held_; }

    // The PC clock now.
    uint64_t clock() const { return clocks_; }
    HostPlatform* platform() const { return platform_.get(); }

private:
    // The clock brought up to real time; with `look` the platform is looked at too when due.
    void catch_up(bool look);
    // Input (unless a wait for it just timed out), sound, and a present when one is due; true
    // when that present was made.
    bool service(uint64_t now, bool events = true);
    void idle_lockstep();
    void idle_held();
    // Where the PC clock should stand at real time `real`: behind it by the time spent held.
    uint64_t target(uint64_t real) const { return (held_ ? held_at_ : real) - held_total_; }
    uint64_t paced_now() const;
    void repace(uint32_t speed, bool paused);
    void set_clock(uint64_t clocks);  // move the PC clock; at a tick boundary, held input follows
    // A replay's lines for `tick` (its snapshots taken at `clock`); true when there were events.
    bool play_tick(uint64_t tick, uint64_t clock);
    // A replay that went on past its last line without quit ends here (true).
    bool outlived(uint64_t tick);

    std::unique_ptr<HostPlatform> platform_;
    const bool real_time_;
    HostPacing pacing_;
    // Keys and mouse buttons go to the PC through the hold, so that every press lasts a tick.
    PcInputHold hold_;
    uint64_t clocks_ = 0;
    uint64_t next_look_ = 0, next_present_ = 0;
    bool force_look_ = false;                // a wait woke for input: look at once
    bool held_ = false;                      // pause(true): the clock holds
    uint64_t held_at_ = 0, held_total_ = 0;  // when the hold began; real time held before it
    int16_t last_x_ = -1, last_y_ = -1;
    // Recording or replaying: the PC clock moves only in idle, edge by edge (idle_lockstep).
    bool lockstep_ = false;
    bool quit_pending_ = false;  // recording: the window was closed; quit at the next tick
    std::unique_ptr<HlPlayer> replay_;
    bool replay_started_ = false;  // its tick-0 lines are in
    bool script_ = false;          // HostRun::script
    // A replay's pace: PC clock pace_clock_ stood at real clock pace_real_, and moves `speed_`
    // times as fast from there (not at all while paused).
    uint64_t pace_clock_ = 0, pace_real_ = 0;
    uint32_t speed_ = 1;
    bool paused_ = false;
};
