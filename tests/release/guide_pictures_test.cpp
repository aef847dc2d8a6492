// The built guide's pictures can be read at 800 pixels wide: no control of
// a panel covers another, every item name stays inside its view and clear
// of the others, and no text in a picture is smaller than 11 pixels.
#include "svg_boxes.h"
#include "toolhost_process.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace toolhost_test;

namespace {

// Each top-level <svg> element of the page.
std::vector<std::string> pictures(const std::string &html) {
    std::vector<std::string> out;
    for (std::size_t at = html.find("<svg "); at != std::string::npos; at = html.find("<svg ", at + 1)) {
        const std::size_t end = html.find("</svg>", at);
        if (end == std::string::npos)
            break;
        out.push_back(html.substr(at, end + 6 - at));
        at = end;
    }
    return out;
}

// A figure's room in a window 800 pixels wide: the page's padding (1.5rem
// each side), the figure's padding and border (1rem and 1px each side), and
// a scroll bar of 15 pixels.
const double roomAt800 = 800 - 15 - 2 * 24 - 2 * (16 + 1);

class GuidePictures : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(exists(GUIDE_HTML)) << GUIDE_HTML << ": build the guide target";
        all = pictures(readText(GUIDE_HTML));
        ASSERT_FALSE(all.empty());
    }
    std::vector<std::string> all;
};

} // namespace

TEST_F(GuidePictures, NoPanelControlCoversAnother) {
    int panels = 0;
    for (const std::string &svg : all) {
        if (svg_boxes::controls(svg).empty())
            continue;
        ++panels;
        for (const std::string &fault : svg_boxes::controlFaults(svg))
            ADD_FAILURE() << svg_boxes::text(svg.substr(0, svg.find('>')), "width") << " wide panel: " << fault;
    }
    EXPECT_EQ(panels, 3) << "a picture of each tool's panel";
}

TEST_F(GuidePictures, ItemNamesStayInTheirViewsAndApart) {
    int scenes = 0;
    for (const std::string &svg : all) {
        if (svg_boxes::views(svg).empty())
            continue;
        ++scenes;
        EXPECT_FALSE(svg_boxes::itemLabels(svg).empty()) << "scene picture " << scenes << " names no item";
        for (const std::string &fault : svg_boxes::labelFaults(svg))
            ADD_FAILURE() << "scene picture " << scenes << ": " << fault;
    }
    EXPECT_GT(scenes, 10);
}

TEST_F(GuidePictures, EveryTextIsAtLeast11PixelsAt800PixelsWide) {
    for (const std::string &svg : all) {
        const std::string root = svg.substr(0, svg.find('>'));
        const std::string viewBox = svg_boxes::text(root, "viewBox");
        double x = 0, y = 0, units = 0;
        ASSERT_EQ(std::sscanf(viewBox.c_str(), "%lf %lf %lf", &x, &y, &units), 3) << root;
        const double shown = std::min(svg_boxes::number(root, "width"), roomAt800);
        for (const svg_boxes::Tag &t : svg_boxes::tags(svg, "font-size=\"")) {
            const double size = svg_boxes::number(t.tag, "font-size") * shown / units;
            EXPECT_GE(size, 11.0) << t.tag << t.content << ": " << size << " pixels at 800 wide";
        }
    }
}
