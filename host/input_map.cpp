// SPDX-License-Identifier: MIT
// input_map.cpp -- key names, the controller's default map and its held keys.
#include "host/input_map.h"

#include <algorithm>
#include <cctype>
#include <strings.h>

#include "host/hid_keys.h"

namespace {

constexpr const char* INPUTL_PAD[PAD_INPUTS] = {
    "a",
    "b",
    "x",
    "y",
    "back",
    "guide",
    "start",
    "leftstick",
    "rightstick",
    "leftshoulder",
    "rightshoulder",
    "dpup",
    "dpdown",
    "dpleft",
    "dpright",
    "stickup",
    "stickdown",
    "stickleft",
    "stickright",
};

}  // namespace

// Names that follow a pattern are computed here and the rest come from the hid_key_names() table;
// a usage found in neither gives an empty string.
std::string input_key_name(uint16_t usage) {
    if (usage >= HID_A && usage <= HID_Z) return std::string(1, char('A' + (usage - HID_A)));
    // HID places 0 after 9, so this range stops short of HID_0: usage 38 gives '1' + 8 = '9', and
    // 39 has its own line. The keypad digits are split the same way.
    if (usage >= HID_1 && usage < HID_0) return std::string(1, char('1' + (usage - HID_1)));
    if (usage == HID_0) return "0";
    if (usage >= HID_F1 && usage <= HID_F10) return "F" + std::to_string(usage - HID_F1 + 1);
    if (usage >= HID_KP_1 && usage < HID_KP_0) return "KP" + std::to_string(usage - HID_KP_1 + 1);
    if (usage == HID_KP_0) return "KP0";
    // The headless script's names, so one spelling serves both files.
    for (const HidKeyName& k : hid_key_names())
        if (k.usage == usage) return k.name;
    return "";
}

// Tries each usage through input_key_name, so both directions share one spelling. Case is ignored,
// the lowest usage wins if two share a name, and an empty name gives 0.
uint16_t input_key_from_name(const std::string& name) {
    for (uint16_t u = 1; u <= HID_RGUI; u++) {
        const std::string n = input_key_name(u);
        if (!n.empty() && strcasecmp(n.c_str(), name.c_str()) == 0) return u;
    }
    return 0;
}

const char* input_pad_name(PadInput in) { return in < PAD_INPUTS ? INPUTL_PAD[in] : ""; }

// `out` is written only on a match; on false the caller's value stands.
bool input_pad_from_name(const std::string& name, PadInput& out) {
    for (int i = 0; i < PAD_INPUTS; i++)
        if (strcasecmp(INPUTL_PAD[i], name.c_str()) == 0) {
            out = PadInput(i);
            return true;
        }
    return false;
}

PadMap input_pad_default() {
    PadMap m{};
    m[PAD_DPUP] = m[PAD_STICKUP] = HID_UP;
    m[PAD_DPDOWN] = m[PAD_STICKDOWN] = HID_DOWN;
    m[PAD_DPLEFT] = m[PAD_STICKLEFT] = HID_LEFT;
    m[PAD_DPRIGHT] = m[PAD_STICKRIGHT] = HID_RIGHT;
    m[PAD_A] = HID_RETURN;
    m[PAD_B] = HID_ESCAPE;
    m[PAD_X] = HID_LCTRL;
    // Letters run in order from HID_A, so P is 4 + 15 = 19.
    m[PAD_START] = HID_A + ('P' - 'A');
    m[PAD_BACK] = HID_F10;
    return m;
}

std::vector<PadKeys::Change> PadKeys::update(const PadMap& map, uint32_t held) {
    std::vector<uint16_t> now;
    for (int i = 0; i < PAD_INPUTS; i++)
        if ((held >> i) & 1 && map[i]) now.push_back(map[i]);
    // Sorting serves both the removal of doubles and the binary searches below.
    std::sort(now.begin(), now.end());
    now.erase(std::unique(now.begin(), now.end()), now.end());
    std::vector<Change> out;
    // Releases are listed before presses: going from Right (79) to Left (80) gives 79 up, then 80
    // down.
    for (uint16_t k : keys_)
        if (!std::binary_search(now.begin(), now.end(), k)) out.push_back({k, false});
    for (uint16_t k : now)
        if (!std::binary_search(keys_.begin(), keys_.end(), k)) out.push_back({k, true});
    keys_ = std::move(now);
    return out;
}

// With no input held the new set is empty, so update reports each key in keys_ as up and forgets
// it.
std::vector<PadKeys::Change> PadKeys::release_all() { return update(PadMap{}, 0); }

uint16_t input_letter_key(int ch) {
    if (ch >= 'a' && ch <= 'z') return uint16_t(HID_A + (ch - 'a'));
    if (ch >= 'A' && ch <= 'Z') return uint16_t(HID_A + (ch - 'A'));
    return 0;
}

uint16_t LayoutKeys::pick(uint16_t place, uint16_t typed, bool down, bool raw) {
    // Usages of 256 and up have no slot in down_, so they pass through by place and are not
    // remembered.
    if (place >= down_.size()) return place;
    uint16_t& was = down_[place];
    if (!down) {
        // A release with no recorded press falls back to the key's place.
        const uint16_t key = was ? was : place;
        was = 0;
        return key;
    }
    // Only the first press chooses; repeats find the slot filled. Place 20 typed as 4 goes down as
    // 4, and comes up as 4 even if `raw` has turned true since.
    if (!was) was = raw || !typed ? place : typed;
    return was;
}
