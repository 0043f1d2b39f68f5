// SPDX-License-Identifier: MIT
// pc_speaker.cpp -- timer channel 2 (ports 42h/43h) and port 61h: the PC speaker.
//
// The speaker sounds the timer's square wave while both the gate (bit 0) and the data bit
// (bit 1) of port 61h are set. With the gate off, the data bit alone moves the cone: a click.
// Every change is reported to the host as an edge at the current clock.
#include "pc/pc_internal.h"

namespace {

uint8_t spkl_port61 = 0;
uint8_t spkl_t2_mode = 3;      // counter mode from the control word
uint8_t spkl_t2_access = 3;    // 1 low byte, 2 high byte, 3 low then high
bool spkl_t2_hi_next = false;  // lobyte/hibyte: the next write is the high byte
uint16_t spkl_t2_latch = 0;
uint32_t spkl_t2_divisor = 65536;  // as programmed; 0 counts 65536
uint32_t spkl_asked_hz = 0;        // what pc_sound was asked for, with the divisor it set
uint32_t spkl_asked_divisor = 0;

bool spkl_reported_tone = false;
uint32_t spkl_reported_divisor = 0;
uint32_t spkl_reported_hz = 0;

bool spkl_periodic() { return (spkl_t2_mode & 3) == 2 || (spkl_t2_mode & 3) == 3; }

uint32_t spkl_divisor_hz(uint32_t d) { return (PC_TIMER_HZ + d / 2) / d; }

void spkl_report(uint8_t old61) {
    PcHost* h = pc_host();
    const bool tone = (spkl_port61 & 3) == 3 && spkl_periodic();
    if (tone) {
        uint32_t hz = (spkl_asked_hz && spkl_asked_divisor == spkl_t2_divisor)
                          ? spkl_asked_hz
                          : spkl_divisor_hz(spkl_t2_divisor);
        if (!spkl_reported_tone || spkl_reported_divisor != spkl_t2_divisor || spkl_reported_hz != hz) {
            if (h) h->speaker_tone(pc_clocks(), spkl_t2_divisor, hz);
            spkl_reported_tone = true;
            spkl_reported_divisor = spkl_t2_divisor;
            spkl_reported_hz = hz;
        }
        return;
    }
    if (spkl_reported_tone) {
        if (h) h->speaker_off(pc_clocks());
        spkl_reported_tone = false;
        return;
    }
    // The timer out of the way before and after: the data bit drives the cone directly.
    if (!(old61 & 1) && !(spkl_port61 & 1) && ((old61 ^ spkl_port61) & 2))
        if (h) h->speaker_level(pc_clocks(), (spkl_port61 >> 1) & 1);
}

}  // namespace

void pcl_speaker_reset() {
    spkl_port61 = 0;
    spkl_t2_mode = 3;
    spkl_t2_access = 3;
    spkl_t2_hi_next = false;
    spkl_t2_latch = 0;
    spkl_t2_divisor = 65536;
    spkl_asked_hz = spkl_asked_divisor = 0;
    spkl_reported_tone = false;
    spkl_reported_divisor = spkl_reported_hz = 0;
}

void pcl_speaker_out(uint16_t port, uint8_t v) {
    switch (port) {
    case 0x43:
        if ((v >> 6) != 2) return;        // another channel
        if (((v >> 4) & 3) == 0) return;  // counter latch command: nothing to hear
        spkl_t2_access = (v >> 4) & 3;
        spkl_t2_mode = (v >> 1) & 7;
        spkl_t2_hi_next = false;
        // The counter runs on with its old count until the new one is loaded, so the
        // speaker changes (and is reported) only when the count is complete.
        return;
    case 0x42: {
        bool complete = true;
        if (spkl_t2_access == 1) {
            spkl_t2_latch = v;
        } else if (spkl_t2_access == 2) {
            spkl_t2_latch = uint16_t(v << 8);
        } else if (!spkl_t2_hi_next) {
            spkl_t2_latch = v;
            spkl_t2_hi_next = true;
            complete = false;
        } else {
            spkl_t2_latch = uint16_t(spkl_t2_latch | (v << 8));
            spkl_t2_hi_next = false;
        }
        if (complete) {
            spkl_t2_divisor = spkl_t2_latch ? spkl_t2_latch : 65536;
            spkl_report(spkl_port61);
        }
        return;
    }
    case 0x61: {
        uint8_t old = spkl_port61;
        spkl_port61 = v;
        spkl_report(old);
        return;
    }
    default: return;
    }
}

uint8_t pcl_speaker_in(uint16_t port) {
    if (port == 0x61) return spkl_port61;
    return 0xFF;  // reading the counter back is not needed by anyone
}

void pc_sound(unsigned hz) {
    // differences.md S19: sound(0) silences
    if (hz == 0) {  // a zero divisor would be the lowest tone, not silence; keep it quiet
        pc_nosound();
        return;
    }
    uint32_t d = PC_TIMER_HZ / hz;
    if (d > 65535) d = 65535;
    if (d == 0) d = 1;
    spkl_asked_hz = hz;
    spkl_asked_divisor = d;
    pc_outportb(0x43, 0xB6);
    pc_outportb(0x42, uint8_t(d));
    pc_outportb(0x42, uint8_t(d >> 8));
    pc_outportb(0x61, uint8_t(pc_inportb(0x61) | 3));
}

void pc_nosound() { pc_outportb(0x61, uint8_t(pc_inportb(0x61) & ~3)); }
