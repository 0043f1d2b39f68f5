// SPDX-License-Identifier: MIT
// lzss_reference.h -- a deliberately plain LZSS tree encoder, the oracle for the fast one.
//
// Byte-at-a-time comparisons, its own arrays, no far heap, no shared code with
// graphics/lzss.cpp: the test and the benchmark check that the codec's encoder writes exactly
// what this one writes.
#pragma once
#include <cstdint>
#include <vector>

namespace lzss_ref {

// Keeps the window's strings in binary search trees, one per first byte, so the longest match
// turns up while a string is inserted. Empty input gives empty output.
inline std::vector<uint8_t> encode(const std::vector<uint8_t>& input) {
    // A match costs two bytes, so lengths up to threshold go out as literals. nil is a real index,
    // one past the window.
    const int n = 4096, f = 18, threshold = 2, nil = n;
    std::vector<uint8_t> text(n + f - 1, 0);
    // right has 256 extra entries, n + 1 to n + 256, as tree roots by first byte. The entry at nil
    // lets the relinking write parent[nil] without a test.
    std::vector<int> left(n + 1), right(n + 257), parent(n + 1);
    int match_position = 0, match_length = 0;
    std::vector<uint8_t> out;
    size_t next = 0;
    auto get = [&]() -> int { return next < input.size() ? input[next++] : -1; };

    auto insert_node = [&](int r) {
        // Roots have a right child and no left one, so the first step must go right.
        int cmp = 1;
        int p = n + 1 + text[r];
        right[r] = left[r] = nil;
        match_length = 0;
        for (;;) {
            if (cmp >= 0) {
                if (right[p] != nil) {
                    p = right[p];
                } else {
                    right[p] = r;
                    parent[r] = p;
                    return;
                }
            } else {
                if (left[p] != nil) {
                    p = left[p];
                } else {
                    left[p] = r;
                    parent[r] = p;
                    return;
                }
            }
            int i;
            for (i = 1; i < f; i++) {
                cmp = text[r + i] - text[p + i];
                if (cmp != 0) break;
            }
            // Strictly longer: among equal lengths the first node met on the path wins, and the
            // output bytes depend on that.
            if (i > match_length) {
                match_position = p;
                match_length = i;
                if (i >= f) break;
            }
        }
        // All 18 bytes are equal, so r takes over p's place in the tree and the older p drops out.
        parent[r] = parent[p];
        left[r] = left[p];
        right[r] = right[p];
        parent[left[p]] = r;
        parent[right[p]] = r;
        if (right[parent[p]] == p) right[parent[p]] = r;
        else left[parent[p]] = r;
        parent[p] = nil;
    };

    auto delete_node = [&](int p) {
        if (parent[p] == nil) return;
        int q;
        if (right[p] == nil) {
            q = left[p];
        } else if (left[p] == nil) {
            q = right[p];
        } else {
            // Two children: the largest node of the left subtree replaces p, which keeps the
            // order.
            q = left[p];
            if (right[q] != nil) {
                while (right[q] != nil) q = right[q];
                right[parent[q]] = left[q];
                parent[left[q]] = parent[q];
                left[q] = left[p];
                parent[left[p]] = q;
            }
            right[q] = right[p];
            parent[right[p]] = q;
        }
        parent[q] = parent[p];
        if (right[parent[p]] == p) right[parent[p]] = q;
        else left[parent[p]] = q;
        parent[p] = nil;
    };

    for (int i = n + 1; i <= n + 256; i++) right[i] = nil;
    for (int i = 0; i < n; i++) parent[i] = nil;

    uint8_t code[17] = {0};
    int code_ptr = 1;
    uint8_t mask = 1;
    int s = 0, r = n - f;
    // Matches may refer to these spaces, so a decoder has to start from the same window.
    for (int i = 0; i < r; i++) text[i] = ' ';
    int len = 0, c = 0;
    for (; len < f && (c = get()) != -1; len++) text[r + len] = uint8_t(c);
    if (len == 0) return out;
    for (int i = 1; i <= f; i++) insert_node(r - i);
    insert_node(r);
    do {
        // Near the end a match can run into stale bytes past the remaining input.
        if (match_length > len) match_length = len;
        if (match_length <= threshold) {
            match_length = 1;
            code[0] |= mask;
            code[code_ptr++] = text[r];
        } else {
            // Position 0xABC with length 5 becomes 0xBC, 0xA2: the low eight bits, then the high
            // four beside length minus 3.
            code[code_ptr++] = uint8_t(match_position);
            code[code_ptr++] = uint8_t(((match_position >> 4) & 0xF0) | (match_length - (threshold + 1)));
        }
        mask = uint8_t(mask << 1);
        if (mask == 0) {
            out.insert(out.end(), code, code + code_ptr);
            code[0] = 0;
            code_ptr = 1;
            mask = 1;
        }
        // Saved because insert_node overwrites match_length at each step.
        int last_match_length = match_length, i;
        for (i = 0; i < last_match_length && (c = get()) != -1; i++) {
            delete_node(s);
            text[s] = uint8_t(c);
            // The first 17 bytes are repeated past the window's end, so comparisons need no
            // wrapping.
            if (s < f - 1) text[s + n] = uint8_t(c);
            s = (s + 1) & (n - 1);
            r = (r + 1) & (n - 1);
            insert_node(r);
        }
        // Input has run out: the window still slides over the match, and len counts down to end
        // the outer loop.
        while (i++ < last_match_length) {
            delete_node(s);
            s = (s + 1) & (n - 1);
            r = (r + 1) & (n - 1);
            if (--len) insert_node(r);
        }
    } while (len > 0);
    if (code_ptr > 1) out.insert(out.end(), code, code + code_ptr);
    return out;
}

}  // namespace lzss_ref
