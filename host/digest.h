// SPDX-License-Identifier: MIT
// digest.h -- what a recording checks and carries: SHA-256 of the screen, base64 of a file.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using HostSha256 = std::array<uint8_t, 32>;

// SHA-256 (FIPS 180-4) of `n` bytes, or of several pieces in a row.
class HostSha256Ctx {
public:
    HostSha256Ctx();
    void add(const void* data, size_t n);
    HostSha256 finish();

private:
    void block(const uint8_t* p);
    uint32_t h_[8];
    uint8_t buf_[64];
    size_t fill_ = 0;
    uint64_t bytes_ = 0;
};
HostSha256 host_sha256(const void* data, size_t n);
std::string host_hex(const HostSha256& d);
// 64 hex digits (either case); false otherwise.
bool host_parse_hex(const std::string& s, HostSha256& out);

// The screen as a snapshot's .bin holds it: mode 13h, its 64,000 pixels then the 768 DAC bytes;
// text mode, the 4,000 bytes of text memory.
std::vector<uint8_t> host_screen_bytes();
HostSha256 host_screen_sha256();

// Base64 with the standard alphabet and '=' padding, on one line.
std::string host_base64(const void* data, size_t n);
// False on a character outside the alphabet, a length that is not a multiple of four, or
// padding anywhere but at the end.
bool host_unbase64(const std::string& s, std::vector<uint8_t>& out);
