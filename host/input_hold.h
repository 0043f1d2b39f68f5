// SPDX-License-Identifier: MIT
// input_hold.h -- presses that last at least one tick, for the real-time hosts.
//
// The PC takes input at tick boundaries, so a key or mouse button pressed and released within
// one tick (a tap on a touchpad, a quick key) would reach the program as both at once and be
// lost. The hold sits between a host's input and the PC's queue: a release of something whose
// press is still waiting for a tick boundary is kept back, with everything after it in order,
// until the boundary has handed the press over. Pure, no host library: the window and the
// browser use it the same way (through PcInputHold, below). Scripts (the headless host) bypass
// it and keep their meaning.
#pragma once
#include <cstdint>
#include <deque>
#include <vector>

// differences.md M52: every press lasts at least a tick.
class InputHold {
public:
    // Where the input goes (pc_host_key and pc_host_mouse_buttons in a host; a recorder in tests).
    struct Sink {
        virtual ~Sink() = default;
        virtual void key(uint8_t byte) = 0;
        virtual void buttons(uint16_t state) = 0;
    };
    explicit InputHold(Sink& sink) : sink_(sink) {}

    // One key event: the set-1 bytes the key sends for it (make or break, prefixes included),
    // `id` naming the key whatever bytes it sends (the HID usage).
    void key(uint16_t id, bool down, const uint8_t* bytes, int n);
    // The mouse buttons' new state (bit 0 left, bit 1 right).
    void buttons(uint16_t state);
    // The PC's clock has just crossed a tick boundary: what was queued before it is the
    // program's now, so the releases held for it may follow.
    void tick();
    bool holding() const { return !pending_.empty(); }

private:
    struct Event {
        bool is_key;
        uint16_t id;  // key: the key; buttons: the new state
        bool down;
        std::vector<uint8_t> bytes;
    };
    bool held(const Event& e) const;
    void forward();

    Sink& sink_;
    std::deque<Event> pending_;
    std::vector<uint16_t> fresh_keys_;  // pressed since the last tick boundary
    uint16_t fresh_buttons_ = 0;
    uint16_t buttons_ = 0;  // the state last handed on
};

// The hold in front of the PC's queue, as a real-time host keeps it: keys and buttons go in, and
// every step of the PC's clock goes through it.
class PcInputHold {
public:
    void key(uint16_t id, bool down, const uint8_t* bytes, int n) { hold_.key(id, down, bytes, n); }
    void buttons(uint16_t state) { hold_.buttons(state); }
    // Move the PC's clock from `from` to `to`; at a tick boundary, what was held for it follows.
    void set_clock(uint64_t from, uint64_t to);

private:
    struct ToPc final : InputHold::Sink {
        void key(uint8_t byte) override;
        void buttons(uint16_t state) override;
    } to_pc_;
    InputHold hold_{to_pc_};
};
