// SPDX-License-Identifier: MIT
// api.cpp -- the HTTP server (see api.h): routes, the bounded pool of replays, the rate limit
// and the log of one line per request.
#include "server/api.h"

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <pthread.h>
#include <ftw.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "host/digest.h"
#include "server/board.h"
#include "server/store.h"

namespace {

using nlohmann::json;

// The replays: `workers` at once, `queue` more waiting; beyond that a submission is turned away.
class SvlPool {
public:
    // The limit counts running and waiting callers together: with 4 workers and a queue of 8, the
    // thirteenth caller inside at once is refused.
    SvlPool(int workers, int queue) : workers_(workers), limit_(workers + queue) {}
    // False comes back at once and reserves nothing. True may come after a wait, and the caller
    // then owes exactly one leave(), whatever happens in between.
    bool enter() {
        std::unique_lock lock(mu_);
        if (inside_ >= limit_) return false;
        inside_++;
        // inside_ is already raised here, so waiting callers count against the limit. The wait
        // releases mu_, which lets leave() in to free a slot.
        cv_.wait(lock, [&] { return running_ < workers_; });
        running_++;
        return true;
    }
    void leave() {
        std::lock_guard lock(mu_);
        running_--, inside_--;
        // One departure frees one running slot, so waking a single waiter is enough.
        cv_.notify_one();
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    int workers_, limit_, inside_ = 0, running_ = 0;
};

// A bucket of `rate` submissions a minute for each address.
class SvlRate {
public:
    explicit SvlRate(int rate) : rate_(rate) {}
    // 0 when the address may submit, else the seconds until it may.
    int wait(const std::string& addr) {
        // A rate of zero or less turns the limit off, and also keeps the division by rate_ below
        // from seeing zero.
        if (rate_ <= 0) return 0;
        std::lock_guard lock(mu_);
        // The steady clock keeps refills independent of changes to the wall clock.
        const double now =
            std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        // This bounds the memory the map can take. Clearing it gives every address a full bucket
        // again.
        if (buckets_.size() > 100000) buckets_.clear();
        // A new address starts with a full bucket; a known one keeps its own, since try_emplace
        // leaves an existing entry alone.
        auto [it, fresh] = buckets_.try_emplace(addr, Bucket{double(rate_), now});
        Bucket& b = it->second;
        // Tokens trickle back at rate_ per minute and never exceed rate_. At a rate of 6 that is
        // one token every 10 seconds, with bursts of up to 6.
        b.tokens = std::min(double(rate_), b.tokens + (now - b.when) * rate_ / 60.0);
        b.when = now;
        if (b.tokens >= 1) {
            b.tokens -= 1;
            return 0;
        }
        // Only the missing fraction has to be waited for. At a rate of 6 with 0.25 tokens left,
        // 0.75 * 60 / 6 is 7.5, cut to 7 and raised to 8, so the result is at least 1 and cannot
        // be mistaken for permission.
        return int((1 - b.tokens) * 60.0 / rate_) + 1;
    }

private:
    struct Bucket {
        double tokens, when;
    };
    int rate_;
    std::mutex mu_;
    std::map<std::string, Bucket> buckets_;
};

// The previews, made after a game is listed so that its answer need not wait for them: a few
// threads, a bounded list of games waiting; a game left without one (the list full, the
// server stopped) gets it at the next start.
class SvlPreviews {
public:
    // The backlog is queued before any thread starts, so no lock is needed here. The store is held
    // by reference and must outlive this object.
    SvlPreviews(SvStore& store, const SvLimits& lim, int threads) : store_(store), lim_(lim) {
        for (int64_t id : store_.missing_previews(QUEUE)) ids_.push_back(id);
        for (int i = 0; i < threads; i++) threads_.emplace_back([this] { work(); });
    }
    ~SvlPreviews() {
        {
            // The flag is set under the lock so that a worker between testing its condition and
            // going to sleep cannot miss the wake-up.
            std::lock_guard lock(mu_);
            stop_ = true;
        }
        cv_.notify_all();
        // Joining waits for previews already being made; ids still queued are dropped, because
        // work() tests stop_ before it takes another.
        for (auto& t : threads_) t.join();
    }
    void add(int64_t id) {
        std::lock_guard lock(mu_);
        if (ids_.size() < QUEUE) ids_.push_back(id);
        cv_.notify_one();
    }

private:
    static constexpr size_t QUEUE = 4096;
    void work() {
        for (;;) {
            int64_t id;
            {
                // The lock covers only the taking of an id. Rendering runs outside it, so add()
                // does not hold up a request while a preview is made.
                std::unique_lock lock(mu_);
                cv_.wait(lock, [&] { return stop_ || !ids_.empty(); });
                if (stop_) return;
                id = ids_.front();
                ids_.pop_front();
            }
            try {
                // A game whose recording is not found is passed over.
                if (const auto rec = store_.recording(id)) store_.set_preview(id, sv_preview(lim_, *rec));
            } catch (const std::exception& e) {
                // An exception leaving a thread's function would end the whole process, so it is
                // logged here and the worker goes on to the next game.
                fprintf(stderr, "pendulix-server: the preview of game %lld: %s\n", (long long)id, e.what());
            }
        }
    }
    SvStore& store_;
    SvLimits lim_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<int64_t> ids_;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

json svl_entry_json(const SvEntry& e) {
    return {{"id", e.id},     {"name", e.name}, {"score", e.score},
            {"wave", e.wave}, {"rank", e.rank}, {"date", sv_date(e.date)}};
}

// What makes a game the same game: its recording up to the tick it ended (the lines before the
// first `at` and every line up to that tick). A session goes on after a game, so the page and
// the recorder send longer and longer recordings of one game; all of them are that one entry.
std::string svl_game_key(const std::string& recording, uint64_t end_tick) {
    // Without a later `at` line the whole recording is hashed.
    size_t cut = recording.size();
    for (size_t pos = 0; pos < recording.size();) {
        size_t nl = recording.find('\n', pos);
        // A last line without a newline is treated as ending at the last byte, so pos reaches the
        // size and the loop ends.
        if (nl == std::string::npos) nl = recording.size() - 1;
        unsigned long long t;
        // The comparison is strict: with end_tick 500, the lines under `at 500` stay in and the
        // cut falls at the start of `at 501`. Lines that are not `at` lines fail the scan and stay
        // with the tick before them.
        if (sscanf(recording.c_str() + pos, "at %llu", &t) == 1 && t > end_tick) {
            cut = pos;
            break;
        }
        pos = nl + 1;
    }
    return host_hex(host_sha256(reinterpret_cast<const uint8_t*>(recording.data()), cut));
}

void svl_error(httplib::Response& res, int status, const std::string& reason) {
    res.status = status;
    res.set_content(json{{"error", reason}}.dump() + "\n", "application/json");
}

// Accepts plain decimal digits only, without sign or spaces. Eighteen digits always fit in an
// int64_t, so stoll cannot throw for range. On failure `out` is left untouched.
bool svl_number(const std::string& s, int64_t& out) {
    if (s.empty() || s.size() > 18 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    out = std::stoll(s);
    return true;
}

// The claims a client may make with its submission; any the replay does not bear out is refused.
std::string svl_claims(const httplib::Request& req, SvGame& g) {
    // An empty result means the claims hold; otherwise it is the reason to send back. The game may
    // be changed on the way: its name is filled in when the replay produced none.
    int64_t n;
    if (req.has_param("score") && (!svl_number(req.get_param_value("score"), n) || n != g.score))
        return "claimed score " + req.get_param_value("score") + " is not the replay's";
    if (req.has_param("wave") && (!svl_number(req.get_param_value("wave"), n) || n != g.wave))
        return "claimed wave " + req.get_param_value("wave") + " is not the replay's";
    // A name typed in the replay wins, and a claimed one must equal it after cleaning. Only a game
    // without a name takes the claimed one, which is then required.
    const bool claimed = req.has_param("name");
    const std::string name = claimed ? req.get_param_value("name") : "";
    if (!g.name.empty()) {
        if (claimed && sv_clean_name(name) != g.name) return "claimed name is not the one typed at the entry";
        return "";
    }
    g.name = sv_clean_name(name);
    if (g.name.empty())
        return claimed ? "name: 1 to 30 letters, digits, punctuation or spaces"
                       : "the game made no entry: give a name (name=...)";
    return "";
}

}  // namespace

// Runs until a stop signal arrives and returns 0, or returns 1 when the store cannot be opened or
// the port cannot be bound. The route handlers hold references to locals of this function, so
// those must live until listening has ended.
int sv_serve(SvConfig cfg) {
    if (cfg.workers <= 0) cfg.workers = int(std::max(1u, std::thread::hardware_concurrency()));
    mkdir(cfg.data.c_str(), 0755);
    // The replays' folders: those a killed server left go first.
    cfg.limits.work = cfg.data + "/work";
    // FTW_DEPTH visits a folder's contents before the folder, so remove() finds it empty. FTW_PHYS
    // does not follow symbolic links: a link is deleted, not what it points to.
    nftw(
        cfg.limits.work.c_str(),
        [](const char* p, const struct stat*, int, struct FTW*) { return remove(p); }, 8,
        FTW_DEPTH | FTW_PHYS);
    mkdir(cfg.limits.work.c_str(), 0700);
    std::unique_ptr<SvStore> store;
    try {
        store = sv_store_open(cfg.db, cfg.data, cfg.workers + 4);
    } catch (const std::exception& e) {
        fprintf(stderr, "pendulix-server: %s\n", e.what());
        return 1;
    }
    struct stat st;
    const bool has_site = !cfg.site.empty() && stat(cfg.site.c_str(), &st) == 0 && S_ISDIR(st.st_mode);

    // SIGINT and SIGTERM are taken by one thread, which stops the server; every other thread
    // has them blocked (the replays' children unblock them).
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    // Threads inherit the mask of the one that creates them, so this must come before the
    // previews, the server's pool and the stopper are started.
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    // Writing to a client that has hung up then fails with an error instead of ending the process.
    signal(SIGPIPE, SIG_IGN);

    httplib::Server svr;
    // Submissions in the replay pool can hold at most workers + queue threads, so 16 remain for
    // other requests: 4 workers and a queue of 8 give 28 threads.
    const int threads = cfg.workers + cfg.queue + 16;
    svr.new_task_queue = [threads] { return new httplib::ThreadPool(size_t(threads)); };
    svr.set_payload_max_length(cfg.body_cap);
    svr.set_read_timeout(30, 0);
    svr.set_keep_alive_max_count(1000);
    svr.set_logger([](const httplib::Request& req, const httplib::Response& res) {
        const std::string when = sv_date(time(nullptr));
        std::string path;
        // Spaces, control characters and non-ASCII bytes become '?', so a path cannot break a log
        // line or add fields to it.
        for (char c : req.path) path += (c < 0x21 || c > 0x7E) ? '?' : c;
        fprintf(stderr, "%s %s %s %s %d %zu\n", when.c_str(), req.remote_addr.c_str(), req.method.c_str(),
                path.c_str(), res.status, res.body.size());
    });
    svr.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
        std::string why = "internal error";
        try {
            std::rethrow_exception(ep);
        } catch (const std::exception& e) {
            why = e.what();
        }
        // The details go to the log only; the client gets a general message.
        fprintf(stderr, "pendulix-server: %s\n", why.c_str());
        svl_error(res, 500, "the server failed; try again later");
    });

    SvlPool pool(cfg.workers, cfg.queue);
    // A quarter of the workers, rounded down but at least one: 8 workers give 2 preview threads, 3
    // give 1.
    SvlPreviews previews(*store, cfg.limits, std::max(1, cfg.workers / 4));
    SvlRate rate(cfg.rate);
    const SvLimits limits = cfg.limits;

    // The checks run from cheap to costly: rate, free slot, replay, claims, duplicate. A token is
    // spent once the rate check passes, even if the submission is refused later.
    svr.Post("/api/v1/games", [&](const httplib::Request& req, httplib::Response& res) {
        if (int wait = rate.wait(req.remote_addr)) {
            res.set_header("Retry-After", std::to_string(wait));
            return svl_error(res, 429,
                             "too many submissions from this address; wait " + std::to_string(wait) + " s");
        }
        if (!pool.enter()) {
            res.set_header("Retry-After", "5");
            return svl_error(res, 503, "the server is busy; try again in a few seconds");
        }
        SvVerdict v;
        try {
            v = sv_verify(limits, req.body);
        } catch (...) {
            // Without this, each exception would keep a slot for good, and the pool would in time
            // admit nobody.
            pool.leave();
            throw;
        }
        // The slot covers the replay alone, so the store work below does not keep the next replay
        // waiting.
        pool.leave();
        if (!v.ok) return svl_error(res, 422, v.reason);
        if (std::string why = svl_claims(req, v.game); !why.empty()) return svl_error(res, 422, why);
        const std::string sha = svl_game_key(req.body, v.game.tick);
        if (store->find(sha)) return svl_error(res, 422, "already listed");
        SvEntry e;
        e.name = v.game.name, e.score = v.game.score, e.wave = v.game.wave, e.date = v.game.date;
        int64_t id = 0;
        // Two requests with the same game can both pass the find() above; the one whose insert
        // reports false gets the same answer as any other duplicate.
        if (!store->insert(sha, e, int64_t(time(nullptr)), req.body, id))
            return svl_error(res, 422, "already listed");
        // The game is queued only after its insert, since the worker fetches the recording by id.
        previews.add(id);
        // Read back from the store because `e` was never given its id or rank here.
        const auto listed = store->get(id);
        res.status = 201;
        res.set_header("Location", "/api/v1/games/" + std::to_string(id));
        res.set_content(svl_entry_json(*listed).dump() + "\n", "application/json");
    });

    svr.Get("/api/v1/games", [&](const httplib::Request& req, httplib::Response& res) {
        int64_t limit = 50, offset = 0;
        if (req.has_param("limit") &&
            (!svl_number(req.get_param_value("limit"), limit) || limit < 1 || limit > 500))
            return svl_error(res, 400, "limit: a number from 1 to 500");
        if (req.has_param("offset") && !svl_number(req.get_param_value("offset"), offset))
            return svl_error(res, 400, "offset: a number from 0");
        json games = json::array();
        for (const SvEntry& e : store->list(limit, offset)) games.push_back(svl_entry_json(e));
        // The total is the store's own count, not the length of this slice, so a client can page
        // through with offset.
        res.set_content(json{{"total", store->count()}, {"games", games}}.dump() + "\n", "application/json");
    });

    auto with_id = [&](const httplib::Request& req, httplib::Response& res, int64_t& id) {
        // The route's pattern admits digits of any length; an id of more than 18 is answered as
        // not found. On false the response is already filled in and the handler just returns.
        if (svl_number(req.matches[1], id)) return true;
        svl_error(res, 404, "no such game");
        return false;
    };
    svr.Get(R"(/api/v1/games/(\d+))", [&](const httplib::Request& req, httplib::Response& res) {
        int64_t id;
        if (!with_id(req, res, id)) return;
        const auto e = store->get(id);
        if (!e) return svl_error(res, 404, "no such game");
        res.set_content(svl_entry_json(*e).dump() + "\n", "application/json");
    });
    svr.Get(R"(/api/v1/games/(\d+)/recording)", [&](const httplib::Request& req, httplib::Response& res) {
        int64_t id;
        if (!with_id(req, res, id)) return;
        const auto r = store->recording(id);
        if (!r) return svl_error(res, 404, "no such game");
        res.set_header("Content-Disposition",
                       "attachment; filename=\"pendulix-" + std::to_string(id) + ".pdr\"");
        res.set_content(*r, "text/plain; charset=utf-8");
    });
    svr.Get(R"(/api/v1/games/(\d+)/preview.gif)", [&](const httplib::Request& req, httplib::Response& res) {
        int64_t id;
        if (!with_id(req, res, id)) return;
        const auto g = store->preview(id);
        if (!g || g->empty()) return svl_error(res, 404, "no preview of this game (yet)");
        // Only a found preview gets the caching header; the 404 above goes without it, as the
        // preview may still be on its way.
        res.set_header("Cache-Control", "public, max-age=86400");
        res.set_content(*g, "image/gif");
    });
    svr.Get("/", [&](const httplib::Request& req, httplib::Response& res) {
        constexpr int64_t per_page = 50;
        int64_t page = 1;
        // A bad page number falls back to the first page, where the JSON list answers 400.
        if (req.has_param("page") && (!svl_number(req.get_param_value("page"), page) || page < 1)) page = 1;
        const auto games = store->list(per_page, (page - 1) * per_page);
        res.set_header("Content-Security-Policy", "default-src 'self'; style-src 'unsafe-inline'");
        res.set_content(sv_board_page(games, store->count(), page, per_page, has_site),
                        "text/html; charset=utf-8");
    });
    if (has_site) {
        // The redirect adds the trailing slash, so relative links in the site's pages resolve
        // below /play/.
        svr.Get("/play", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/play/"); });
        svr.set_mount_point("/play/", cfg.site);
    }

    // Kept for the error message, since cfg.port is overwritten by the bound port or by -1.
    const int asked = cfg.port;
    if (cfg.port == 0) cfg.port = svr.bind_to_any_port(cfg.host);
    else if (!svr.bind_to_port(cfg.host, cfg.port)) cfg.port = -1;
    if (cfg.port < 0) {
        fprintf(stderr, "pendulix-server: cannot listen on %s port %d\n", cfg.host.c_str(), asked);
        return 1;
    }
    if (!cfg.port_file.empty()) {
        // Written under another name and then renamed, so a reader waiting for the file never
        // finds it half written. It holds the port really bound, which matters when 0 was asked
        // for.
        const std::string tmp = cfg.port_file + ".tmp";
        if (FILE* f = fopen(tmp.c_str(), "w")) {
            fprintf(f, "%d\n", cfg.port);
            fclose(f);
            rename(tmp.c_str(), cfg.port_file.c_str());
        }
    }
    fprintf(
        stderr, "pendulix-server: the board is at http://%s:%d/ (%s, %d replays at once); Ctrl+C stops it\n",
        cfg.host.c_str(), cfg.port, cfg.db.rfind("postgres", 0) == 0 ? "PostgreSQL" : "SQLite", cfg.workers);
    // Started only after the last early return, because destroying a std::thread that was not
    // joined ends the process.
    std::thread stopper([&] {
        int sig;
        sigwait(&stop_signals, &sig);
        svr.stop();
    });
    svr.listen_after_bind();
    // If listening ended without a signal, the stopper is still in sigwait and this wakes it so
    // that join() returns. If it has already taken one, the extra SIGTERM is blocked there and has
    // no effect.
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    fprintf(stderr, "pendulix-server: stopped\n");
    return 0;
}
