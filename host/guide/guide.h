// guide.h: the user guide built from its template. The template is an HTML
// page whose marks, {{...}}, stand for what only a replay can tell: the
// pictures of the panels and scenes, the steps a scenario takes, and every
// figure the text gives. Scenario files live in scenarios/ beside the
// template and are named without their .json:
//
//   {{version}}                 the release
//   {{panel TOOL}}              the tool's panel as it first opens, drawn
//   {{scene NAME}}              the scene before and after, in three views
//   {{steps NAME}}              the scenario's steps as a numbered list
//   {{moves NAME}}              a table of what moved, before and after
//   {{NAME: SUBJECT = STATED}}  a figure of the replay (figures.h names the
//                               subjects); the text states STATED and the
//                               replay's value is printed
//   {{check NAME: SUBJECT = STATED}}  the same, printing nothing: it backs a
//                               statement the text makes in words
//
// The template's HTML comments are notes for its editors and are left out.
#pragma once

#include <string>
#include <vector>

namespace guide {

struct Guide {
    std::string html;
    // Where a figure the text states is not what the replay gives, as
    // "FILE:LINE: NAME: SUBJECT: the text states X, the replay gives Y".
    std::vector<std::string> mismatches;
    std::vector<std::string> scenarios; // the scenarios replayed, by name
    int pictures = 0;                   // the pictures inlined
};

// Builds the guide from the template at `templatePath`. A mark that cannot
// be filled (an unknown kind, a scenario that does not exist or does not
// replay, a subject naming nothing) throws replay::InputError naming the
// template's line.
Guide buildGuide(const std::string &templatePath, const std::string &version);

} // namespace guide
