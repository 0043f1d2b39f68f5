// headless_script.h -- the headless host's input script: parsed once, then played by tick.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

struct HlAction {
    enum Kind { keys, mouse, joy, snap, quit } kind = keys;
    uint64_t tick = 0;
    std::vector<uint8_t> bytes;   // keys: set-1 bytes in order
    int x = 0, y = 0;             // mouse
    double fx = 0, fy = 0;        // joy
    uint16_t buttons = 0;
    std::string name;             // snap
};

struct HlScript {
    time_t start = 946684800;
    std::vector<HlAction> actions;  // in tick order
    bool has_joy = false;
};

// Parse a whole script. On an error: false, and `err` names the line number and its text.
bool hl_parse_script(const std::string& text, HlScript& out, std::string& err);
