// SPDX-License-Identifier: MIT
// realtime.cpp -- the real-time core (realtime.h).
//
// Outside a recording or a replay the PC clock follows real time: poll() brings it up to date
// and looks at the platform about once a look period; idle() waits until the next tick
// boundary or watched retrace edge. Retrace edges the program does not look at pass without a
// wait, and a waiting program costs next to nothing. Recording or replaying, the clock moves
// only in idle, edge by edge (idle_lockstep); on a platform without real time (the headless
// host) always so, every edge at once.
#include "host/realtime.h"

#include <algorithm>
#include <cstdio>

#include "host/hid_keys.h"
#include "host/textmode.h"
#include "pc/pc.h"

namespace {

constexpr uint64_t PIT_HZ = PC_TIMER_HZ;
constexpr uint64_t AUDIO_FEED_PERIOD = PIT_HZ / 125;  // 8 ms: well inside a sound queue's lead
constexpr uint32_t REPLAY_FAST = 4;
constexpr int PAUSED_WAIT_MS = 50;
constexpr uint64_t HELD_LOOK_PERIOD = PIT_HZ / 20;  // the clock held: look every 50 ms
constexpr uint64_t SCRIPT_END_AFTER_TICKS = 10000;  // a test script without quit stops this late

int realtimel_ms(uint64_t clocks) { return int((clocks * 1000 + PIT_HZ - 1) / PIT_HZ); }

}  // namespace

HostRealtime::HostRealtime(std::unique_ptr<HostPlatform> platform, const HostRun& run, HostPacing pacing)
    : platform_(std::move(platform)),
      real_time_(platform_->real_time()),
      pacing_(pacing),
      lockstep_(run.record || run.replay || !real_time_),
      script_(run.script) {
    platform_->core = this;
    if (run.replay) replay_ = std::make_unique<HlPlayer>(std::move(*run.replay));
}

// A host may be attached again (tests): its run starts over with the PC.
void HostRealtime::attached() {
    clocks_ = pc_clocks();
    replay_started_ = false;
    platform_->attached();
    if (!replay_) return;
    replay_->rewind();
    if (replay_->script().has_joy) pc_host_joy_present(true);
    replay_->write_files();
}

void HostRealtime::key(uint16_t usage, bool down, bool ctrl, bool repeat, uint16_t id) {
    if (replay_) {
        if (usage == HID_SPACE && down && !repeat) repace(speed_, !paused_);
        else if (usage == HID_RIGHT && !repeat) repace(down ? REPLAY_FAST : 1, paused_);
        else if (usage == HID_ESCAPE && down) replay_leave();
        return;
    }
    uint8_t bytes[8];
    const int n = hid_key_bytes(usage, down, ctrl, bytes);
    hold_.key(id ? id : usage, down, bytes, n);
}

void HostRealtime::buttons(uint16_t mask) {
    if (!replay_) hold_.buttons(mask);
}

void HostRealtime::pointer(int16_t x, int16_t y) {
    if (replay_ || (x == last_x_ && y == last_y_)) return;
    last_x_ = x;
    last_y_ = y;
    // A recording moves the driver's pointer at tick boundaries, where its replay does.
    if (lockstep_) pc_host_mouse_pos_queued(x, y);
    else pc_host_mouse_pos(x, y);
}

void HostRealtime::mouse_moved(int16_t x, int16_t y) {
    // The driver already holds this position; don't send it back as motion.
    if (platform_->pointer_moved(x, y)) {
        last_x_ = x;
        last_y_ = y;
    }
}

void HostRealtime::joy(float x, float y, uint16_t b) {
    if (!replay_) pc_host_joy(std::clamp(x, -1.0f, 1.0f), std::clamp(y, -1.0f, 1.0f), b);
}

void HostRealtime::close() {
    if (lockstep_ && !replay_) quit_pending_ = true;
    else if (replay_) pc_host_request_exit(0, 0);
    else pc_host_request_close();
}

void HostRealtime::replay_leave() {
    if (replay_) pc_host_request_exit(0, 0);
}

void HostRealtime::set_clock(uint64_t clocks) {
    hold_.set_clock(clocks_, clocks);
    clocks_ = clocks;
}

bool HostRealtime::service(uint64_t now, bool events) {
    next_look_ = now + pacing_.look_period;
    force_look_ = false;
    platform_->take_input(events);
    platform_->feed_sound(clocks_);
    if (now < next_present_) return false;
    next_present_ = now + pacing_.present_period;
    platform_->present(clocks_);
    return true;
}

void HostRealtime::pause(bool held) {
    if (held == held_) return;
    const uint64_t real = platform_->now();
    if (replay_) repace(speed_, paused_);  // a replay's pace goes on from here
    if (held) held_at_ = real;
    else held_total_ += real - held_at_;
    held_ = held;
}

// With `look`, the platform is looked at about once a look period; idle() looks only when a
// wait for input said there is some (its waits see it arrive). The looks keep to real time,
// the clock to its target.
void HostRealtime::catch_up(bool look) {
    if (!real_time_) return;
    const uint64_t real = platform_->now();
    if (lockstep_) {
        if (real >= next_look_ || force_look_) service(real);
        return;
    }
    const uint64_t now = target(real);
    // A program waiting for retraces must see the two-line pulse, far shorter than a look
    // period: its clock then moves only in idle(), edge by edge, as on the headless host.
    if (now > clocks_ && !pc_host_retrace_watched()) {
        // Whatever arrived before this tick boundary (a stick is only read when we look)
        // goes to the PC at it.
        if (now >= pc_host_next_tick(clocks_)) service(real, look || force_look_);
        set_clock(now);
    }
    // The program enters the PC very often; the platform needs looking at about once a look
    // period, and its events fetching only when there are some.
    if (force_look_ || (look && real >= next_look_)) service(real, force_look_ || platform_->input_waiting());
}

void HostRealtime::idle() {
    if (held_) {
        idle_held();
        return;
    }
    if (lockstep_) {
        idle_lockstep();
        return;
    }
    const bool watched = pc_host_retrace_watched();
    const uint64_t edge = pc_host_next_edge(clocks_);
    const uint64_t tick = pc_host_next_tick(clocks_);
    catch_up(false);
    uint64_t real = platform_->now();
    if (real >= next_present_) service(real, false);  // the program waits: its picture is ready
    // A retrace edge the program is not looking at needs no wait in real time: the clock
    // steps to it at once. Ticks stay on real time, so the clock is never more than the rest
    // of a tick ahead, and the picture, input and sound never notice.
    if (edge < tick && !watched) {
        if (edge > clocks_) set_clock(edge);
        return;
    }
    // The program is held in here: its picture cannot change while we wait, so one look tells
    // whether a present is still owed.
    bool owed = platform_->picture_changed(clocks_);
    for (;;) {
        real = platform_->now();
        uint64_t now = target(real);
        if (now >= edge) break;
        // Sleep to the edge, waking early only for a present that had to wait, the next blink
        // or cursor phase of a text screen on show, or to keep a sounding speaker's queue fed;
        // while the clock is held, to look now and then. Waits are in real time, the edge and
        // the phases in the clock's.
        uint64_t until = held_ ? real + HELD_LOOK_PERIOD : edge + held_total_;
        if (owed) until = std::min(until, std::max(next_present_, real + 1));
        uint64_t phase = UINT64_MAX;
        if (!held_ && platform_->blinks())
            phase = host_text_next_phase_change(std::max(clocks_, now)) + held_total_;
        until = std::min(until, phase);
        if (platform_->sounding()) until = std::min(until, real + AUDIO_FEED_PERIOD);
        if (platform_->wait(std::max(realtimel_ms(until - real), 1))) {
            force_look_ = true;
            break;
        }
        real = platform_->now();
        now = target(real);
        if (now >= edge) break;
        if (now > clocks_) set_clock(now);
        if (service(real, false)) owed = false;
        else if (real >= phase) owed = platform_->picture_changed(clocks_);  // the blink moved on: look again
        if (held_) break;  // the program may look again while the clock holds
    }
    if (watched && target(platform_->now()) >= edge && edge > clocks_) {
        set_clock(edge);  // exactly on the edge: the pulse is there to be seen
    }
    catch_up(false);
}

// The clock held: the program loops over idle, which waits a while for input each time, so
// that it costs nothing and a close, a signal or the end of the hold is seen at once.
void HostRealtime::idle_held() {
    const bool any = platform_->wait(PAUSED_WAIT_MS);
    service(platform_->now(), any);
}

// Where a replay's PC clock should stand now, by its pace; a recording's is real time.
uint64_t HostRealtime::paced_now() const {
    const uint64_t real = platform_->now();
    if (!replay_) return target(real);
    if (paused_ || held_) return pace_clock_;
    return pace_clock_ + (real - pace_real_) * speed_;
}

void HostRealtime::repace(uint32_t speed, bool paused) {
    if (!replay_) return;
    pace_clock_ = std::max(clocks_, std::min(paced_now(), clocks_ + PC_CLOCKS_PER_TICK));
    pace_real_ = platform_->now();
    speed_ = speed;
    paused_ = paused;
}

// Recording or replaying. The clock moves only here, one edge at a time, as on the headless
// host, so the program sees the very clock it would see there at each point of its run; real
// time (a replay's pace) only decides when. Edges nobody looks at pass at once; a tick boundary
// or a watched retrace edge waits for its time. A replay's lines for a tick go in right before
// the clock crosses into it, as the headless host plays them.
void HostRealtime::idle_lockstep() {
    if (replay_ && !replay_started_) {
        replay_started_ = true;
        if (real_time_) {
            pace_clock_ = clocks_;
            pace_real_ = platform_->now();
        }
        if (play_tick(0, clocks_)) pc_host_release_input();
    }
    const uint64_t edge = pc_host_next_edge(clocks_);
    const bool at_tick = edge == pc_host_next_tick(clocks_);
    // A replay held up (the window dragged, a slow machine) takes up its pace from here
    // rather than racing to catch up.
    if (real_time_ && replay_ && paced_now() > edge + PC_CLOCKS_PER_TICK) repace(speed_, paused_);
    if (real_time_ && (at_tick || pc_host_retrace_watched())) {
        for (;;) {
            const uint64_t now = paced_now();
            if (now >= edge) break;
            if (pc_host_exit_requested()) return;  // Esc, the window closed, a signal
            // Sleep to the edge, waking for a present that has to wait or a speaker to feed.
            const bool still = paused_ || held_;
            const uint64_t wait = still ? 0 : (edge - now) / speed_;
            int ms = still ? PAUSED_WAIT_MS : realtimel_ms(wait);
            const uint64_t real = platform_->now();
            if (platform_->picture_changed(clocks_) && next_present_ > real)
                ms = std::min(ms, int((next_present_ - real) * 1000 / PIT_HZ) + 1);
            if (platform_->sounding()) ms = std::min(ms, int(AUDIO_FEED_PERIOD * 1000 / PIT_HZ));
            platform_->wait(std::max(ms, 1));
            service(platform_->now());
            if (pc_host_exit_requested()) return;
        }
    }
    const uint64_t tick = edge / PC_CLOCKS_PER_TICK;
    if (at_tick) {
        // A window closed while recording quits here, at the boundary, as the replay will.
        if (quit_pending_) {
            pc_host_request_exit(0, 0);
            return;
        }
        if (replay_) play_tick(tick, edge);
    }
    set_clock(edge);
    if (at_tick && replay_ && outlived(tick)) return;
    if (!real_time_) return;
    const uint64_t real = platform_->now();
    if (real >= next_look_ || real >= next_present_ || force_look_) service(real);
}

bool HostRealtime::play_tick(uint64_t tick, uint64_t clock) {
    return replay_->run_tick(tick, [&](const HlAction& a) {
        platform_->snapshot(a.tick, std::string(replay_->script().data(a)), clock);
    });
}

// A recording without quit was cut short: its replay ends once its last line is played; a
// test script runs on 10,000 ticks first. Status 3: at once without real time (the run's
// result, the exit list runs), in the window or page at the next poll.
bool HostRealtime::outlived(uint64_t tick) {
    const uint64_t last = replay_->last_tick();
    if (tick <= last + (script_ ? SCRIPT_END_AFTER_TICKS : 0) || replay_->script().has_quit) return false;
    if (script_)
        fprintf(stderr, "pendulix: the script ended at tick %llu without quit; stopping %llu ticks later\n",
                (unsigned long long)last, (unsigned long long)SCRIPT_END_AFTER_TICKS);
    else
        fprintf(stderr,
                "pendulix: the recording ends at tick %llu without quit (cut short?); its %zu checks all "
                "matched\n",
                (unsigned long long)last, replay_->checks_passed());
    if (!real_time_) exit(3);
    pc_host_request_exit(3, 0);
    return true;
}
