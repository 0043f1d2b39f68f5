// SPDX-License-Identifier: MIT
// input_hold.cpp -- holding releases back to the tick boundary after their press.
#include "host/input_hold.h"

#include <algorithm>

#include "pc/pc_host.h"

void InputHold::key(uint16_t id, bool down, const uint8_t* bytes, int n) {
    pending_.push_back({true, id, down, std::vector<uint8_t>(bytes, bytes + std::max(n, 0))});
    forward();
}

void InputHold::buttons(uint16_t state) {
    pending_.push_back({false, state, false, {}});
    forward();
}

void InputHold::tick() {
    fresh_keys_.clear();
    fresh_buttons_ = 0;
    forward();
}

bool InputHold::held(const Event& e) const {
    if (e.is_key)
        return !e.down && std::find(fresh_keys_.begin(), fresh_keys_.end(), e.id) != fresh_keys_.end();
    return (buttons_ & ~e.id & fresh_buttons_) != 0;  // a button released that went down this tick
}

// Hand on events in order up to the first that must wait for the next tick boundary.
void InputHold::forward() {
    while (!pending_.empty() && !held(pending_.front())) {
        const Event e = std::move(pending_.front());
        pending_.pop_front();
        if (e.is_key) {
            if (e.down && std::find(fresh_keys_.begin(), fresh_keys_.end(), e.id) == fresh_keys_.end())
                fresh_keys_.push_back(e.id);
            for (uint8_t b : e.bytes) sink_.key(b);
        } else {
            fresh_buttons_ |= uint16_t(e.id & ~buttons_);
            buttons_ = e.id;
            sink_.buttons(e.id);
        }
    }
}

void PcInputHold::ToPc::key(uint8_t byte) { pc_host_key(byte); }
void PcInputHold::ToPc::buttons(uint16_t state) { pc_host_mouse_buttons(state); }

void PcInputHold::set_clock(uint64_t from, uint64_t to) {
    const bool tick = to >= pc_host_next_tick(from);
    pc_host_set_clock(to);
    if (tick) hold_.tick();
}
