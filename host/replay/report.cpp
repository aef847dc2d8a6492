// report.cpp: the tables toolhost prints and the JSON it gives with --json.
#include "replay/report.h"

#include <cmath>
#include <cstdio>

namespace replay {

using nlohmann::json;

// Each column's width is its widest cell over all rows; rows may have different lengths, and a
// column exists once any row reaches it.
std::string alignedTable(const std::vector<std::vector<std::string>> &rows, const std::vector<bool> &right) {
    std::vector<std::size_t> widths;
    for (const auto &row : rows)
        for (std::size_t c = 0; c < row.size(); ++c) {
            // Grows widths the first time a row reaches column c.
            if (widths.size() <= c)
                widths.push_back(0);
            widths[c] = std::max(widths[c], row[c].size());
        }
    std::string out;
    for (const auto &row : rows) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            // The width of a column is never less than any of its cells, so the padding size
            // cannot go negative.
            const std::string padding(widths[c] - row[c].size(), ' ');
            // Columns beyond the end of `right` are aligned to the left, which is the default when
            // `right` is empty.
            const bool toRight = c < right.size() && right[c];
            line += (c ? "  " : "") + (toRight ? padding + row[c] : row[c] + padding);
        }
        // Drops the padding after the last left-aligned cell; a line of only spaces gives npos,
        // and npos + 1 wraps to 0, so the whole line is erased.
        line.erase(line.find_last_not_of(' ') + 1);
        out += line + "\n";
    }
    return out;
}

// Example: 0.5 gives "0.500000", while 2e15 reaches the %g branch and gives "2e+15".
std::string formatNumber(double value) {
    char text[64];
    // Six decimals read best for scene values; beyond 1e15 they would only
    // add noise digits, so the exponent form takes over.
    std::snprintf(text, sizeof text, std::fabs(value) < 1e15 ? "%.6f" : "%.6g", value);
    std::string out = text;
    // Any text made only of '-', '0' and '.' is a zero, for example -1e-9 printing as "-0.000000";
    // the sign is dropped so the text reads "0.000000".
    if (out.find_first_not_of("-0.") == std::string::npos && out[0] == '-')
        out.erase(0, 1);
    return out;
}

namespace {

// Rotations read in degrees, as the studio and the guide show them; --json
// keeps radians, for programs.
bool isRotation(const std::string &channel) { return channel.rfind("Rotation.", 0) == 0; }

// Converts radians to degrees only when asked, so 1.5707963 prints as "90.000000"; a value without
// a key is wrapped as "(90.000000)".
std::string shown(const KeyAt &k, bool degrees) {
    const std::string value = formatNumber(degrees ? k.value * 180.0 / M_PI : k.value);
    return k.keyed ? value : "(" + value + ")";
}

std::string fieldText(const FieldValue &f) {
    // For "float" and "choice" the field must carry a number; a choice shows its entry text and
    // its index, for example "Linear (2)".
    if (f.kind == "float")
        return formatNumber(*f.number);
    if (f.kind == "choice")
        return f.text + " (" + std::to_string(static_cast<long>(*f.number)) + ")";
    return f.text;
}

// Adds "#n" only from the second field onward, so two fields both labelled "Size" read "Size" and
// "Size #2".
std::string fieldName(const FieldValue &f) {
    const std::string name = f.label.empty() ? "(no label)" : f.label;
    return f.nth > 1 ? name + " #" + std::to_string(f.nth) : name;
}

json keyJson(const KeyAt &k) { return {{"key", k.keyed}, {"value", k.value}}; }

} // namespace

std::string textReport(const Outcome &outcome) {
    // The header is a two-column table of name and value rows, padded like the other tables.
    std::string out = alignedTable({{"Scenario", outcome.title},
                                    {"Module", outcome.server + " (" + outcome.modulePath + ")"},
                                    {"Time", formatNumber(outcome.time)}});
    std::vector<std::vector<std::string>> rows{{"item", "channel", "before", "after", "key"}};
    for (const ChannelChange &c : outcome.channels)
        rows.push_back({c.item, isRotation(c.channel) ? c.channel + " (deg)" : c.channel,
                        shown(c.before, isRotation(c.channel)), shown(c.after, isRotation(c.channel)), changeName(c)});
    // The before and after columns are aligned to the right so their decimal points line up.
    out += "\n" + alignedTable(rows, {false, false, true, true, false});
    out += "A value in parentheses has no key at this time: it is the value the channel has there anyway.\n";
    // The panel section is printed only when the outcome has a panel.
    if (outcome.panel) {
        out += "\nPanel \"" + outcome.panel->title + "\"" + (outcome.panel->open ? "" : " (closed)") + "\n";
        std::vector<std::vector<std::string>> fields;
        for (const FieldValue &f : outcome.panel->fields)
            fields.push_back({"  " + fieldName(f), f.kind, fieldText(f)});
        out += alignedTable(fields);
    }
    return out;
}

// Unlike the text report, the JSON gives module and server as separate fields and keeps rotations
// in radians.
json jsonReport(const Outcome &outcome) {
    json channels = json::array();
    for (const ChannelChange &c : outcome.channels)
        channels.push_back({{"item", c.item},
                            {"channel", c.channel},
                            {"before", keyJson(c.before)},
                            {"after", keyJson(c.after)},
                            {"change", changeName(c)}});
    json out = {{"scenario", outcome.title},
                {"module", outcome.modulePath},
                {"server", outcome.server},
                {"time", outcome.time},
                {"channels", channels}};
    if (outcome.panel) {
        json fields = json::array();
        for (const FieldValue &f : outcome.panel->fields) {
            json field = {{"label", f.label}, {"nth", f.nth}, {"kind", f.kind}};
            if (f.kind == "float")
                field["value"] = *f.number;
            else if (f.kind == "choice")
                field.update({{"value", static_cast<long>(*f.number)}, {"entry", f.text}});
            else
                field["value"] = f.text;
            fields.push_back(field);
        }
        out["panel"] = {{"title", outcome.panel->title}, {"open", outcome.panel->open}, {"fields", fields}};
    }
    return out;
}

// Controls are numbered from 1 in the order the panel lists them; the number and the four geometry
// columns are aligned to the right.
std::string controlsTable(const host::Panel &panel) {
    std::string out = "Panel \"" + panel.title + "\", " + std::to_string(panel.width) + " x " +
                      std::to_string(panel.height) + " pixels as the tool sets it\n\n";
    std::vector<std::vector<std::string>> rows{{"#", "label", "type", "x", "y", "width", "height"}};
    int n = 0;
    for (const host::Control &c : panel.controls)
        rows.push_back({std::to_string(++n), "\"" + c.label + "\"", c.typeName, std::to_string(c.x), std::to_string(c.y),
                        std::to_string(c.width), std::to_string(c.height)});
    return out + alignedTable(rows, {true, false, false, true, true, true, true});
}

} // namespace replay
