// live.h: what the page and the studio say on the live socket, and the
// order the studio plays it in.
//
// The page sends each step as it is taken, numbered, without waiting for
// the one before: {"n": 7, "step": {...}}, or {"n": 8, "request": "undo"}
// (or "redo"). The studio plays them one at a time in the order they came;
// while one plays, the moves that come in behind it are merged: a move
// waiting right behind another takes its place, since only where the mouse
// is now matters. After each the studio sends the newest state (a newer
// one takes the place of one not yet sent), with "n": every message up to
// that number is played (or merged, or dropped behind a refusal). A refused message is answered at once with
// "status" and "error", and what was waiting behind it is dropped: it was
// meant for a state that did not come about.
//
// A page that loses its socket opens another and sends again what was not
// answered; the numbers tell the studio which of them it already took.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <variant>

namespace studio {

struct LiveMessage {
    enum class Kind { step, undo, redo };
    long long n = 0;
    Kind kind = Kind::step;
    std::string step;  // a step: its object as JSON text
    bool move = false; // a step that moves the mouse
};

// The message in `text`, or why it is not one (not JSON, no whole number
// "n" from 1 up, neither a step object nor Undo or Redo).
std::variant<LiveMessage, std::string> readLiveMessage(std::string_view text);

// The messages waiting behind the one being played, oldest first.
class LiveQueue {
public:
    // A move behind a move takes its place; anything else waits in line.
    void push(LiveMessage message);
    bool empty() const { return waiting_.empty(); }
    std::size_t size() const { return waiting_.size(); }
    // The oldest message; the queue must not be empty.
    LiveMessage take();
    // Drops every message waiting and gives the highest number dropped, or
    // `none` when none was waiting.
    long long dropAll(long long none);

private:
    std::deque<LiveMessage> waiting_;
};

} // namespace studio
