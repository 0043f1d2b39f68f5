// SPDX-License-Identifier: MIT
// board.cpp -- the board as a web page, and the HTML escaping of what players typed.
#include "server/board.h"

#include <ctime>

#include "server/api.h"

// Builds the board's HTML in one string: sv_board_page writes the head, one table row for each
// entry in the order given, then the page links. Names pass through sv_html_escape on the way in;
// the other values put in are numbers and dates. sv_clean_name holds a name to printable ASCII but
// lets < and & through, so the escaping at output is still needed. The escape goes over its input
// once, so an & it has written is not escaped again, and bytes outside its five cases pass
// unchanged.
std::string sv_html_escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string sv_clean_name(const std::string& s) {
    size_t start = s.find_first_not_of(' ');
    if (start == std::string::npos) return "";
    std::string name = s.substr(start);
    // The length is taken after the leading spaces are gone, so three spaces and 30 letters pass.
    // Trailing spaces stay and count.
    if (name.size() > 30) return "";
    // Control characters and each byte of a multi-byte UTF-8 letter fall outside 0x20 to 0x7E, and
    // one such byte refuses the whole name.
    for (unsigned char c : name)
        if (c < 0x20 || c > 0x7E) return "";
    return name;
}

std::string sv_date(int64_t when) {
    const time_t t = time_t(when);
    struct tm tm;
    // gmtime_r fills the local tm, so calls on several threads do not share the static buffer of
    // gmtime.
    gmtime_r(&t, &tm);
    char buf[32];
    strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

std::string sv_board_page(const std::vector<SvEntry>& games, int64_t total, int64_t page, int64_t per_page,
                          bool has_site) {
    std::string h =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
        "<title>Pendulix online hall of fame</title><style>"
        "body{background:#000;color:#ccc;font-family:monospace;margin:1em auto;max-width:52em}"
        "h1{color:#5ff;text-align:center}table{border-collapse:collapse;width:100%}"
        "th,td{padding:.25em .6em;text-align:left}th{color:#ff5;border-bottom:1px solid #555}"
        "td.n{text-align:right}tr.g:hover,tr.g:focus-within{background:#113}"
        "tr.g .pv{display:none;position:absolute;border:2px solid #5ff;background:#000}"
        "tr.g:hover .pv,tr.g:focus-within .pv{display:block}a{color:#5f5}"
        "p.note{color:#888}</style></head><body>\n<h1>*** Pendulix Online Hall Of Fame ***</h1>\n"
        "<p class=\"note\">Every score here was proven by replaying its recording. ";
    if (has_site)
        h += "<a href=\"/play/\">Play</a> in the browser and send the game from the page after it. ";
    h += "Send a game played in the window with <code>pendulix --submit URL</code>.";
    h += "</p>\n<table><tr><th>Rank</th><th>Name</th><th class=\"n\">Score</th><th class=\"n\">Wave</th>"
         "<th>Date</th><th></th></tr>\n";
    for (const SvEntry& e : games) {
        const std::string id = std::to_string(e.id);
        // The rank printed is the entry's own, so the caller must have filled it in. The preview
        // image sits hidden in the name's cell until the row is hovered or focused; tabindex lets
        // the keyboard focus it.
        h += "<tr class=\"g\" tabindex=\"0\"><td class=\"n\">" + std::to_string(e.rank) + "</td><td>" +
             sv_html_escape(e.name) + "<img class=\"pv\" loading=\"lazy\" alt=\"\" src=\"/api/v1/games/" +
             id + "/preview.gif\"></td><td class=\"n\">" + std::to_string(e.score) + "</td><td class=\"n\">" +
             std::to_string(e.wave) + "</td><td>" + sv_date(e.date).substr(0, 10) + "</td><td>";
        if (has_site) h += "<a href=\"/play/?replay=/api/v1/games/" + id + "/recording\">watch</a> ";
        h += "<a href=\"/api/v1/games/" + id + "/recording\">recording</a></td></tr>\n";
    }
    h += "</table>\n<p>";
    if (page > 1) h += "<a href=\"/?page=" + std::to_string(page - 1) + "\">&lt; better</a> ";
    // With 20 to a page and 41 games, page 2 ends at 40 and links on to page 3; with 40 games 40 <
    // 40 fails and there is no link.
    if (page * per_page < total) h += "<a href=\"/?page=" + std::to_string(page + 1) + "\">more &gt;</a>";
    h +=
        "</p>\n<p class=\"note\">" + std::to_string(total) +
        " games listed. The board publishes each game's name, score, wave and date, and its recording (which "
        "carries the player's local hall of fame).</p>\n</body></html>\n";
    return h;
}
