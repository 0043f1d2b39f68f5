// SPDX-License-Identifier: MIT
// input_map.h -- the player's maps in front of the PC's keyboard: host keys to PC keys (a
// left-handed layout, say), and a game controller's buttons and stick to PC keys, so that a
// pad steers and starts a game as well as driving the game port. Keys are HID usages
// (hid_keys.h), which both real-time hosts speak; nothing here knows a platform.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A key's name as the settings file writes it (the script's names: Enter, Esc, Left, Ctrl,
// F1..F12, KP4, A..Z, 0..9 ...), and back; 0 for a name that is no key.
std::string input_key_name(uint16_t usage);
uint16_t input_key_from_name(const std::string& name);

// A controller's inputs, the buttons in the standard layout's order (SDL numbers its game
// controller buttons the same way), then the left stick pushed four ways.
enum PadInput : uint8_t {
    PAD_A,
    PAD_B,
    PAD_X,
    PAD_Y,
    PAD_BACK,
    PAD_GUIDE,
    PAD_START,
    PAD_LEFTSTICK,
    PAD_RIGHTSTICK,
    PAD_LEFTSHOULDER,
    PAD_RIGHTSHOULDER,
    PAD_DPUP,
    PAD_DPDOWN,
    PAD_DPLEFT,
    PAD_DPRIGHT,
    PAD_STICKUP,
    PAD_STICKDOWN,
    PAD_STICKLEFT,
    PAD_STICKRIGHT,
    PAD_INPUTS
};
const char* input_pad_name(PadInput in);  // "a", "dpleft", "stickup" ...
bool input_pad_from_name(const std::string& name, PadInput& out);

// Which PC key each controller input holds (0: none).
using PadMap = std::array<uint16_t, PAD_INPUTS>;
// Stick and d-pad: the arrows; A Enter, B Esc, X the fast key (Ctrl), Start P, Back F10.
PadMap input_pad_default();

// Host key -> PC key; keys not in it are themselves.
using KeyMap = std::map<uint16_t, uint16_t>;
inline uint16_t input_map_key(const KeyMap& m, uint16_t usage) {
    const auto it = m.find(usage);
    return it == m.end() ? usage : it->second;
}

// The key of a letter the player's layout types ('a'..'z', either case); 0 for anything else.
uint16_t input_letter_key(int ch);

// differences.md M77: a letter typed by its label, a game key by its place.
// Which PC key a host key goes to the PC as: by its place on the keyboard (`place`) while the
// program reads scan codes itself (pc_host_keyboard_raw: a game steers by place), and, while
// the BIOS types characters for it, a letter key by the letter its layout types (`typed`,
// from input_letter_key; 0: none), so that a French or German keyboard types what it shows.
// A key repeats and goes up as the key it went down as, whatever the program did meanwhile.
class LayoutKeys {
public:
    uint16_t pick(uint16_t place, uint16_t typed, bool down, bool raw);

private:
    std::array<uint16_t, 256> down_{};  // by place: the key a key held went down as (0: up)
};

// A stick axis (-32768..32767) beyond this counts as pushed that way.
constexpr int INPUT_STICK_PUSHED = 16384;

// The controller as held keys: fed the set of inputs held now (bit i: PadInput i), it tells
// which PC keys went down or up since the last time. Two inputs on one key (the d-pad and the
// stick both on Left) hold it while either is held.
class PadKeys {
public:
    struct Change {
        uint16_t usage;
        bool down;
    };
    std::vector<Change> update(const PadMap& map, uint32_t held);
    std::vector<Change> release_all();  // the controller went away
private:
    std::vector<uint16_t> keys_;  // the PC keys held now, in usage order
};
