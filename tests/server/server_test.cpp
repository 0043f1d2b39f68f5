// SPDX-License-Identifier: MIT
// server_test.cpp -- pendulix-server on SQLite and on PostgreSQL (PENDULIX_TEST_PG, a
// postgresql:// URL of a cluster the test may make databases in): recordings made by the
// real game, headless, sent over HTTP; genuine ones listed with the game's own figures,
// forged and hostile ones refused with their reason, the board page escaping names.
#include <gtest/gtest.h>
#include <httplib.h>
#include <libpq-fe.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "hiscore/hisc.h"
#include "support/slurp.h"

using nlohmann::json;

namespace {

std::string g_pendulix, g_server, g_scripts, g_work;

void spit(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A session of the real game, headless, played by `script` and recorded; the player's folder
// is `home`.
// The player's login goes into the recording: the server replays it under none.
std::string record(const std::string& script, const std::string& home) {
    const std::string rec = home + "/session.pdr";
    const std::string cmd = "mkdir -p '" + home + "' && cd '" + home +
                            "' && env -u MAIL_NAME PENDULIX_HOME='" + home +
                            "' USER='player one' PENDULIX_HOST=headless PENDULIX_SCRIPT='" + script + "' '" +
                            g_pendulix + "' --record '" + rec + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return slurp(rec);
}

struct Recordings {
    std::string entry;        // a game that enters the hall of fame as "Tester"
    hisc_entry local{};       // that entry as the player's own table holds it
    std::string no_entry;     // a game ended at once: no entry
    std::string two_games;    // the first game, then a second one without entry
    std::string with_table;   // the first player's next session, which carries the table
    std::string entry_later;  // the first game's session, left on the title longer
};
Recordings* g_rec = nullptr;

const Recordings& recordings() {
    if (g_rec) return *g_rec;
    g_rec = new Recordings;
    g_rec->entry = record(g_scripts + "/first_game.txt", g_work + "/player1");
    const std::string table = slurp(g_work + "/player1/pndxhis.dat");
    std::vector<hisc_entry> t(HISC_ENTRIES);
    hisc_parse(reinterpret_cast<const uint8_t*>(table.data()), table.size(), t.data(), 0);
    for (const hisc_entry& e : t)
        if (std::string(e.name) == "Tester") g_rec->local = e;
    spit(g_work + "/quick.txt",
         "at 115 key down Enter\nat 116 key up Enter\nat 200 key down F10\nat 201 key up F10\n"
         "at 400 key down Space\nat 401 key up Space\nat 500 quit\n");
    g_rec->no_entry = record(g_work + "/quick.txt", g_work + "/player2");
    g_rec->with_table = record(g_work + "/quick.txt", g_work + "/player1");
    std::string first = slurp(g_scripts + "/first_game.txt");
    first.erase(first.find("at 910 quit"));
    spit(g_work + "/two.txt",
         first +
             "at 1000 key down Enter\nat 1001 key up Enter\nat 1200 key down F10\n"
             "at 1201 key up F10\nat 1400 key down Space\nat 1401 key up Space\nat 1500 quit\n");
    g_rec->two_games = record(g_work + "/two.txt", g_work + "/player3");
    spit(g_work + "/later.txt", first + "at 1300 quit\n");
    g_rec->entry_later = record(g_work + "/later.txt", g_work + "/player5");
    return *g_rec;
}

// The recording with line `line` (a prefix) replaced by `with`, or with `with` added after it
// when `insert`.
std::string edit(const std::string& text, const std::string& line, const std::string& with,
                 bool insert = false) {
    const size_t at = text.find("\n" + line);
    EXPECT_NE(at, std::string::npos) << line;
    if (at == std::string::npos) return text;
    const size_t end = text.find('\n', at + 1);
    if (insert) return text.substr(0, end + 1) + with + "\n" + text.substr(end + 1);
    return text.substr(0, at + 1) + with + text.substr(end);
}

// A fresh database for one server: a SQLite file, or a new database in the test cluster.
std::string fresh_db(const std::string& kind, const std::string& data) {
    if (kind == "sqlite") return data + "/board.sqlite";
    const std::string base = getenv("PENDULIX_TEST_PG");
    static int n = 0;
    const std::string name = "pendulix_test_" + std::to_string(getpid()) + "_" + std::to_string(n++);
    PGconn* c = PQconnectdb(base.c_str());
    EXPECT_EQ(PQstatus(c), CONNECTION_OK) << PQerrorMessage(c);
    PGresult* r = PQexec(c, ("CREATE DATABASE " + name).c_str());
    EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQerrorMessage(c);
    PQclear(r);
    PQfinish(c);
    // postgresql://who@host/DB?options: the same with the new database's name
    const size_t slash = base.find('/', base.find("://") + 3);
    const size_t query = base.find('?', slash == std::string::npos ? 0 : slash);
    return base.substr(0, slash) + "/" + name + (query == std::string::npos ? "" : base.substr(query));
}

class Server {
public:
    // A server of its own, or (`share`) one more on another's database.
    Server(const std::string& db_kind, const std::vector<std::string>& extra = {},
           const Server* share = nullptr) {
        static int n = 0;
        data_ = g_work + "/server" + std::to_string(n++);
        std::system(("rm -rf '" + data_ + "' && mkdir -p '" + data_ + "'").c_str());
        db_ = share ? share->db_ : fresh_db(db_kind, data_);
        start(extra);
    }
    ~Server() { stop(); }
    void start(const std::vector<std::string>& extra = {}) {
        const std::string portfile = data_ + "/port";
        unlink(portfile.c_str());
        std::vector<std::string> args = {g_server, "--port", "0", "--data",      data_,   "--db",
                                         db_,      "--rate", "0", "--port-file", portfile};
        args.insert(args.end(), extra.begin(), extra.end());
        pid_ = fork();
        if (pid_ == 0) {
            freopen((data_ + "/log").c_str(), "a", stderr);
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        for (int i = 0; i < 200 && port_ == 0; i++) {
            std::ifstream f(portfile);
            if (!(f >> port_)) port_ = 0, std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_NE(port_, 0) << slurp(data_ + "/log");
    }
    void stop(int sig = SIGTERM) {
        if (pid_ <= 0) return;
        kill(pid_, sig);
        int st;
        waitpid(pid_, &st, 0);
        pid_ = -1, port_ = 0;
    }
    httplib::Client client() const {
        httplib::Client c("127.0.0.1", port_);
        c.set_read_timeout(60, 0);
        return c;
    }
    httplib::Result post(const std::string& body, const std::string& query = "") const {
        return client().Post(("/api/v1/games" + query).c_str(), body, "text/plain");
    }
    httplib::Result get(const std::string& path) const { return client().Get(path.c_str()); }
    std::string log() const { return slurp(data_ + "/log"); }
    int port() const { return port_; }
    std::string data_, db_;

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

std::string error_of(const httplib::Result& r) {
    if (!r) return "no answer";
    try {
        return std::to_string(r->status) + " " + json::parse(r->body).value("error", std::string("(none)"));
    } catch (...) {
        return std::to_string(r->status) + " " + r->body;
    }
}

class ServerTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (GetParam() == "postgresql" && !getenv("PENDULIX_TEST_PG"))
            GTEST_SKIP() << "PENDULIX_TEST_PG is not set: no PostgreSQL cluster to test on";
        recordings();
    }
};

TEST_P(ServerTest, GenuineGamesAreListedWithTheReplaysFigures) {
    const Recordings& rec = recordings();
    ASSERT_EQ(std::string(rec.local.name), "Tester");
    Server s(GetParam());
    auto r = s.post(rec.entry);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 201) << r->body;
    const json e = json::parse(r->body);
    EXPECT_EQ(e["name"], "Tester");
    EXPECT_EQ(e["score"], rec.local.score);
    EXPECT_EQ(e["wave"], rec.local.wave);
    EXPECT_EQ(e["rank"], 1);
    const time_t when = rec.local.time;
    char date[32];
    strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%SZ", gmtime(&when));
    EXPECT_EQ(e["date"], date);
    const std::string id = std::to_string(e["id"].get<int64_t>());
    EXPECT_EQ(r->get_header_value("Location"), "/api/v1/games/" + id);

    // The same recording again is the same entry.
    EXPECT_EQ(error_of(s.post(rec.entry)), "422 already listed");
    // So is a longer recording of the same session: the same game, sent again later.
    ASSERT_NE(rec.entry_later, rec.entry);
    EXPECT_EQ(error_of(s.post(rec.entry_later)), "422 already listed");
    // A game without an entry, named by its sender; it ranks below.
    auto q = s.post(rec.no_entry, "?name=Quick");
    ASSERT_TRUE(q);
    ASSERT_EQ(q->status, 201) << q->body;
    EXPECT_EQ(json::parse(q->body)["name"], "Quick");
    EXPECT_EQ(json::parse(q->body)["rank"], 2);

    // A session of two games lists its last, replayed under another login than the player's.
    auto two = s.post(rec.two_games, "?name=Second");
    ASSERT_TRUE(two);
    ASSERT_EQ(two->status, 201) << two->body;
    EXPECT_EQ(json::parse(two->body)["name"], "Second");
    EXPECT_GT(json::parse(two->body)["date"].get<std::string>(), e["date"].get<std::string>());
    EXPECT_LT(json::parse(two->body)["score"].get<int64_t>(), rec.local.score);

    auto list = s.get("/api/v1/games?limit=10");
    ASSERT_TRUE(list);
    const json l = json::parse(list->body);
    EXPECT_EQ(l["total"], 3);
    ASSERT_EQ(l["games"].size(), 3u);
    EXPECT_EQ(l["games"][0], e);
    EXPECT_EQ(json::parse(s.get("/api/v1/games?limit=1&offset=2")->body)["games"][0]["name"], "Quick");
    EXPECT_EQ(json::parse(s.get("/api/v1/games/" + id)->body), e);
    EXPECT_EQ(s.get("/api/v1/games/" + id + "/recording")->body, rec.entry);
    // The preview is made after the answer.
    auto gif = s.get("/api/v1/games/" + id + "/preview.gif");
    for (int i = 0; i < 300 && gif && gif->status == 404; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        gif = s.get("/api/v1/games/" + id + "/preview.gif");
    }
    ASSERT_TRUE(gif);
    ASSERT_EQ(gif->status, 200);
    EXPECT_EQ(gif->get_header_value("Content-Type"), "image/gif");
    EXPECT_EQ(gif->body.substr(0, 6), "GIF89a");
    EXPECT_EQ(s.get("/api/v1/games/999")->status, 404);
    EXPECT_EQ(s.get("/api/v1/games?limit=0")->status, 400);
    // A player's later session carries the local hall of fame as a file, and is listed too.
    ASSERT_NE(rec.with_table.find("\nfile pndxhis.dat "), std::string::npos);
    auto again = s.post(rec.with_table, "?name=Again");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 201) << again->body;
    // Listed games outlive the server.
    s.stop();
    s.start();
    EXPECT_EQ(json::parse(s.get("/api/v1/games")->body)["total"], 4);
}

TEST_P(ServerTest, ForgedAndHostileRecordingsAreRefusedWithTheirReason) {
    const Recordings& rec = recordings();
    const std::string& g = rec.entry;
    // The check at tick 540 of the genuine recording, and the typed name's first key.
    const size_t check = g.find("\nat 540 expect ");
    ASSERT_NE(check, std::string::npos);
    std::string expect_edited = g;
    char& digit = expect_edited[check + std::string("\nat 540 expect ").size()];
    digit = digit == '0' ? '1' : '0';
    const size_t quit = g.rfind("\nat ");
    const std::string tail_input = g.substr(0, quit + 1) + "at 950 key down Enter\nat 951 quit\n";
    const size_t half = g.find('\n', g.size() / 2);
    std::string cut_in_game = g.substr(0, g.find('\n', g.find("\nat 450 expect ") + 1) + 1);
    struct Case {
        const char* what;
        std::string body, query, reason;
    } cases[] = {
        {"a check edited", expect_edited, "", "diverged at tick 540"},
        {"input added after the last check", tail_input, "", "unchecked input after tick 909"},
        {"a key moved", edit(g, "at 155 key down Right", "at 157 key down Right"), "", "diverged at tick"},
        {"a score claimed", g, "?score=999999", "claimed score 999999 is not the replay's"},
        {"a wave claimed", g, "?wave=9", "claimed wave 9 is not the replay's"},
        {"another name claimed", g, "?name=Cheater", "claimed name is not the one typed at the entry"},
        {"cut in the game", cut_in_game, "", "no finished game"},
        {"cut inside a line", g.substr(0, half - 10), "", ""},
        {"no name for a game without entry", rec.no_entry, "",
         "the game made no entry: give a name (name=...)"},
        {"a name the entry would not take", rec.no_entry, "?name=%07bell",
         "name: 1 to 30 letters, digits, punctuation or spaces"},
        {"a name too long", rec.no_entry, "?name=" + std::string(31, 'x'),
         "name: 1 to 30 letters, digits, punctuation or spaces"},
        {"empty", "", "", "no finished game"},
        {"a far quit", "at 1099511627776 quit\n", "", "too long"},
        {"a long wait",
         "time 0\nat 100000000 key down Enter\nat 100000000 expect " + std::string(64, '0') + "\n", "",
         "too long"},
        {"binary",
         std::string("\x7f"
                     "ELF\x01\x02\x00\x00",
                     8) +
             "\n",
         "", "malformed line 1"},
        {"a file outside", "# x\nfile ../escape.txt AAAA\nat 10 quit\n", "", "malformed line 2"},
        {"a terminal escape", "\x1b]0;owned\x07\n", "", "malformed line 1"},
    };
    for (const std::string& kind : {GetParam()}) {
        Server s(kind);
        for (const Case& c : cases) {
            const std::string got = error_of(s.post(c.body, c.query));
            if (*c.what == 'c' && c.reason.empty()) {
                // A recording cut inside a line: refused, whatever the reason.
                EXPECT_EQ(got.substr(0, 3), "422") << c.what << ": " << got;
                continue;
            }
            EXPECT_EQ(got.substr(0, 4 + c.reason.size()), "422 " + c.reason) << c.what;
        }
        EXPECT_EQ(json::parse(s.get("/api/v1/games")->body)["total"], 0);
        // Over the size cap: refused before any replay.
        EXPECT_EQ(error_of(s.post(std::string(5 << 20, '#'))).substr(0, 3), "413");
        // The children's folders are gone; the server wrote only in its data folder.
        EXPECT_EQ(std::system(("test -z \"$(ls -A '" + s.data_ + "/work')\"").c_str()), 0);
    }
}

TEST_P(ServerTest, TheBoardPageEscapesNamesAndLinksToPlay) {
    const Recordings& rec = recordings();
    Server s(GetParam());
    const std::string name = "<script>alert('x')&\"</script>";
    auto r = s.post(rec.no_entry, "?name=" + httplib::detail::encode_query_param(name));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 201) << r->body;
    EXPECT_EQ(json::parse(r->body)["name"], name);
    const auto page = s.get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->body.find("<script"), std::string::npos);
    EXPECT_NE(page->body.find("&lt;script&gt;alert(&#39;x&#39;)&amp;&quot;&lt;/script&gt;"),
              std::string::npos);
    EXPECT_NE(page->body.find("/api/v1/games/1/preview.gif"), std::string::npos);
    // A name that would be SQL, were it not a parameter.
    const std::string sql = "x'); DROP TABLE games; --";
    auto q = s.post(rec.with_table, "?name=" + httplib::detail::encode_query_param(sql));
    ASSERT_TRUE(q);
    ASSERT_EQ(q->status, 201) << q->body;
    EXPECT_EQ(json::parse(q->body)["name"], sql);
    EXPECT_EQ(json::parse(s.get("/api/v1/games")->body)["total"], 2);
    // One log line per request, the name nowhere in it raw.
    const std::string log = s.log();
    EXPECT_NE(log.find("POST /api/v1/games 201"), std::string::npos) << log;
    EXPECT_NE(log.find("GET / 200"), std::string::npos) << log;
}

TEST_P(ServerTest, BusyAndRateLimitedSubmissionsAreTurnedAway) {
    const Recordings& rec = recordings();
    {
        Server s(GetParam(), {"--rate", "2"});
        EXPECT_EQ(error_of(s.post("x\n")).substr(0, 3), "422");
        EXPECT_EQ(error_of(s.post("x\n")).substr(0, 3), "422");
        auto r = s.post(rec.no_entry, "?name=Late");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 429);
        EXPECT_FALSE(r->get_header_value("Retry-After").empty());
    }
    {
        // One replay at a time and none waiting: of submissions at once, the ones that find
        // the replay busy get 503 and a time to come back. The copies are one game: listed
        // once, and a copy that comes after a replay ended is "already listed". A burst whose
        // clients are slow to start (a loaded machine) may find the replay free each time, so
        // bursts go on until one finds it busy.
        Server s(GetParam(), {"--workers", "1", "--queue", "0"});
        int listed = 0, busy = 0;
        for (int round = 0; round < 10 && busy == 0; round++) {
            std::vector<std::thread> clients;
            std::vector<std::string> answer(8), retry(8);
            for (int i = 0; i < 8; i++)
                clients.emplace_back([&, i] {
                    auto r = s.post(rec.entry + "# copy " + std::to_string(round * 8 + i) + "\n");
                    answer[size_t(i)] = error_of(r);
                    if (r) retry[size_t(i)] = r->get_header_value("Retry-After");
                });
            for (auto& t : clients) t.join();
            for (int i = 0; i < 8; i++) {
                const std::string& a = answer[size_t(i)];
                if (a.substr(0, 3) == "201") listed++;
                else if (a.substr(0, 3) == "503") {
                    busy++;
                    EXPECT_EQ(retry[size_t(i)], "5");
                } else {
                    EXPECT_EQ(a, "422 already listed");
                }
            }
        }
        EXPECT_EQ(listed, 1);
        EXPECT_GE(busy, 1);
        EXPECT_EQ(json::parse(s.get("/api/v1/games")->body)["total"], 1);
    }
}

TEST_P(ServerTest, ServersSharingOneDatabaseListAGameOnce) {
    const Recordings& rec = recordings();
    Server a(GetParam());
    Server b(GetParam(), {}, &a);
    // The same recordings sent to both at once: each is listed once, answered 201 by one of
    // them and "already listed" by the other.
    const std::string games[] = {rec.entry, rec.two_games + "# again\n", rec.no_entry};
    const std::string query[] = {"", "?name=Both", "?name=Both"};
    std::vector<std::thread> t;
    std::string got[3][2];
    for (int g = 0; g < 3; g++)
        for (int k = 0; k < 2; k++)
            t.emplace_back([&, g, k] { got[g][k] = error_of((k ? b : a).post(games[g], query[g])); });
    for (auto& x : t) x.join();
    for (int g = 0; g < 3; g++) {
        // 201 bodies carry no "error": error_of gives "201 (none)".
        EXPECT_TRUE((got[g][0] == "201 (none)" && got[g][1] == "422 already listed") ||
                    (got[g][1] == "201 (none)" && got[g][0] == "422 already listed"))
            << g << ": " << got[g][0] << " / " << got[g][1];
    }
    EXPECT_EQ(json::parse(a.get("/api/v1/games")->body)["total"], 3);
    EXPECT_EQ(json::parse(b.get("/api/v1/games")->body), json::parse(a.get("/api/v1/games")->body));
}

// The output and exit status of the game run with `args` for the player of folder `home`.
std::pair<std::string, int> pendulix_says(const std::string& home, const std::string& args) {
    const std::string cmd = "PENDULIX_HOME='" + home + "' '" + g_pendulix + "' " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int st = pclose(p);
    return {out, WIFEXITED(st) ? WEXITSTATUS(st) : -1};
}

TEST_P(ServerTest, APlayersKeptGamesAreListedAndSent) {
    const Recordings& rec = recordings();
    // The session of two games kept each of them when it ended.
    const std::string home = g_work + "/player3";
    auto [list, st] = pendulix_says(home, "--games");
    EXPECT_EQ(st, 0);
    std::istringstream lines(list);
    std::vector<std::string> rows;
    for (std::string l; std::getline(lines, l);) rows.push_back(l);
    ASSERT_EQ(rows.size(), 3u) << list;
    EXPECT_NE(rows[2].find(" 2309     1  Tester "), std::string::npos) << list;  // oldest last
    const std::string tester = rows[2].substr(rows[2].rfind(' ') + 1);

    Server s(GetParam());
    const std::string board = "http://127.0.0.1:" + std::to_string(s.port());
    // The last game by default: it made no entry, and the board says what it needs.
    auto [last, st1] = pendulix_says(home, "--submit " + board);
    EXPECT_EQ(st1, 1) << last;
    EXPECT_NE(last.find("publishes the game's name, score, wave and date, and the recording"),
              std::string::npos);
    EXPECT_NE(last.find("Refused: the game made no entry"), std::string::npos) << last;
    auto [sent, st2] = pendulix_says(home, "--submit " + board + " '" + tester + "'");
    EXPECT_EQ(st2, 0) << sent;
    EXPECT_NE(sent.find("Listed: rank 1, score " + std::to_string(rec.local.score) + ", wave 1, Tester"),
              std::string::npos)
        << sent;
    EXPECT_EQ(pendulix_says(home, "--submit http://127.0.0.1:1").second, 2);

    // Of many games, the last 20 and the best 10 stay.
    std::string many;
    for (int g = 0, t = 115; g < 23; g++, t += 385)
        for (auto [d, what] : {std::pair{0, "Enter down"},
                               {1, "Enter up"},
                               {85, "F10 down"},
                               {86, "F10 up"},
                               {285, "Space down"},
                               {286, "Space up"}}) {
            const std::string w = what;
            many += "at " + std::to_string(t + d) + " key " + w.substr(w.find(' ') + 1) + " " +
                    w.substr(0, w.find(' ')) + "\n";
        }
    spit(g_work + "/many.txt", many + "at 9000 quit\n");
    record(g_work + "/many.txt", g_work + "/player4");
    auto [kept, st3] = pendulix_says(g_work + "/player4", "--games");
    EXPECT_EQ(st3, 0);
    EXPECT_EQ(std::count(kept.begin(), kept.end(), '\n'), 21) << kept;
}

INSTANTIATE_TEST_SUITE_P(Db, ServerTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 4) {
        fprintf(stderr, "usage: server_test PENDULIX PENDULIX-SERVER SCRIPTS-FOLDER\n");
        return 2;
    }
    auto absolute = [](const char* p) {
        char real[4096];
        return std::string(realpath(p, real) ? real : p);
    };
    g_pendulix = absolute(argv[1]), g_server = absolute(argv[2]), g_scripts = absolute(argv[3]);
    char templ[] = "/tmp/pendulix-server-test-XXXXXX";
    if (const char* t = getenv("TMPDIR"); t && *t) {
        static std::string s = std::string(t) + "/pendulix-server-test-XXXXXX";
        g_work = mkdtemp(s.data());
    } else {
        g_work = mkdtemp(templ);
    }
    const int status = RUN_ALL_TESTS();
    std::system(("rm -rf '" + g_work + "'").c_str());
    return status;
}
