// SPDX-License-Identifier: MIT
// store.h -- the board's storage: SQLite in the data folder, or PostgreSQL shared by several
// servers. One schema, brought up to date by the same numbered migrations on both.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct SvEntry {
    int64_t id = 0;
    std::string name;
    int64_t score = 0;
    int wave = 0;
    int64_t date = 0;  // when the game was played (the PC's clock of the replay)
    int64_t rank = 0;  // 1 for the best; ties go to the first listed
};

class SvStore {
public:
    virtual ~SvStore() = default;
    // The entry of a game already listed (by the SHA-256 in hex of its recording up to its end).
    virtual std::optional<int64_t> find(const std::string& sha) = 0;
    // Lists a verified game; false when the same recording is listed already (then `id` is
    // that entry's).
    virtual bool insert(const std::string& sha, const SvEntry& e, int64_t submitted,
                        const std::string& recording, int64_t& id) = 0;
    virtual std::optional<SvEntry> get(int64_t id) = 0;
    virtual std::vector<SvEntry> list(int64_t limit, int64_t offset) = 0;
    virtual int64_t count() = 0;
    virtual std::optional<std::string> recording(int64_t id) = 0;
    virtual std::optional<std::string> preview(int64_t id) = 0;
    // The preview, made after the game is listed ("" when none could be made).
    virtual void set_preview(int64_t id, const std::string& gif) = 0;
    // Games still without a preview (one being made when the server stopped), oldest first.
    virtual std::vector<int64_t> missing_previews(int64_t limit) = 0;
};

// "postgresql://..." or "postgres://..." opens PostgreSQL, anything else is a SQLite file
// ("" = board.sqlite in `data`). Throws std::runtime_error with the reason.
std::unique_ptr<SvStore> sv_store_open(const std::string& url, const std::string& data, int connections);
