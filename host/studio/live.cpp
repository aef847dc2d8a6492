// live.cpp: the live socket's messages read, and the waiting ones merged.
#include "studio/live.h"

#include <nlohmann/json.hpp>

#include <utility>

namespace studio {

using nlohmann::json;

std::variant<LiveMessage, std::string> readLiveMessage(std::string_view text) {
    // Parsing with exceptions off turns bad JSON into a discarded value, which is not an object
    // and is refused here.
    const json message = json::parse(text.begin(), text.end(), nullptr, false);
    if (!message.is_object())
        return std::string("a message is a JSON object: {\"n\": 1, \"step\": {...}}");
    const auto n = message.find("n");
    // Example: "n": 0, "n": 1.5 and "n": "3" are all refused; "n": 7 is taken.
    if (n == message.end() || !n->is_number_integer() || n->get<long long>() < 1)
        return std::string("a message is numbered by \"n\", a whole number from 1 up");
    LiveMessage read;
    read.n = n->get<long long>();
    const auto step = message.find("step");
    const auto request = message.find("request");
    // The two sides are equal when both keys are present or both absent, so either case is
    // refused.
    if ((step == message.end()) == (request == message.end()))
        return std::string("a message holds either a \"step\" or a \"request\"");
    if (step != message.end()) {
        if (!step->is_object())
            return std::string("a message's \"step\" is a step object, as in a scenario file");
        // The replace handler puts a replacement character for invalid UTF-8 instead of throwing
        // while dumping.
        read.step = step->dump(-1, ' ', false, json::error_handler_t::replace);
        const auto action = step->find("do");
        read.move = action != step->end() && *action == "move";
        return read;
    }
    // A "request" that is not a string compares unequal to both and falls to the error.
    if (*request == "undo")
        read.kind = LiveMessage::Kind::undo;
    else if (*request == "redo")
        read.kind = LiveMessage::Kind::redo;
    else
        return std::string("a message's \"request\" is \"undo\" or \"redo\"");
    return read;
}

void LiveQueue::push(LiveMessage message) {
    // Example: with 5 (a step) and 6 (a move) waiting, pushing move 7 leaves 5 and 7; the newer
    // number stands for the merged pair.
    if (message.move && !waiting_.empty() && waiting_.back().move)
        waiting_.back() = std::move(message);
    else
        waiting_.push_back(std::move(message));
}

LiveMessage LiveQueue::take() {
    LiveMessage oldest = std::move(waiting_.front());
    waiting_.pop_front();
    return oldest;
}

long long LiveQueue::dropAll(long long none) {
    // The back is the message pushed last, so its number is the one returned.
    const long long last = waiting_.empty() ? none : waiting_.back().n;
    waiting_.clear();
    return last;
}

} // namespace studio
