// The built guide as a browser gets it: well-formed, one page, every
// picture inside it as SVG, nothing fetched from elsewhere.
#include "scan.h"
#include "toolhost_process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>

using namespace toolhost_test;

namespace {

// xmllint's answer to an XPath expression on the built guide.
std::string xpath(const std::string &expression) {
    const std::string command = quoted(XMLLINT) + " --xpath " + quoted(expression) + " " + quoted(GUIDE_HTML) + " 2>&1";
    std::string out;
    if (FILE *pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

int count(const std::string &expression) { return std::atoi(xpath("count(" + expression + ")").c_str()); }

int marks(const std::string &text, const std::string &kind) {
    int n = 0;
    for (std::size_t at = text.find("{{" + kind + " "); at != std::string::npos; at = text.find("{{" + kind + " ", at + 1))
        ++n;
    return n;
}

class GuideFile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::string(XMLLINT), "") << "xmllint was not found when the build was configured: "
                                               "install Debian's libxml2-utils";
        ASSERT_TRUE(exists(GUIDE_HTML)) << GUIDE_HTML << ": build the guide target";
    }
};

} // namespace

TEST_F(GuideFile, IsWellFormed) {
    const std::string command = quoted(XMLLINT) + " --noout " + quoted(GUIDE_HTML) + " 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << GUIDE_HTML << " is not well-formed";
    const std::string html = readText(GUIDE_HTML);
    EXPECT_EQ(html.find("{{"), std::string::npos) << "a mark was left unfilled";
    EXPECT_NE(html.find(std::string("version ") + KELZU_VERSION), std::string::npos);
}

// One SVG picture for each picture mark of the template, each in the SVG
// namespace; nothing the page would load from a file or the network.
TEST_F(GuideFile, EveryPictureIsInlinedSvg) {
    const std::string templateText = readText(std::string(DOCS_DIR) + "/user-guide.html");
    const int pictures = marks(templateText, "panel") + marks(templateText, "scene");
    EXPECT_GT(pictures, 0);
    EXPECT_EQ(count("//*[local-name()='svg' and not(ancestor::*[local-name()='svg'])]"), pictures);
    EXPECT_EQ(count("//*[local-name()='svg' and namespace-uri()!='http://www.w3.org/2000/svg']"), 0);
    EXPECT_EQ(count("//*[local-name()='img' or local-name()='object' or local-name()='embed' or "
                    "local-name()='iframe' or local-name()='link' or local-name()='script' or local-name()='image']"),
              0);
    EXPECT_EQ(count("//@src"), 0);
    EXPECT_EQ(count("//@href[not(starts-with(., '#'))]"), 0);
}

// Ids are page-wide: two pictures sharing one would draw each other's clips.
TEST_F(GuideFile, EveryIdIsUniqueAndEveryInPageLinkFindsOne) {
    const std::string html = readText(GUIDE_HTML);
    std::set<std::string> ids;
    for (const std::string &id : release_test::after(html, " id=\"", '"'))
        EXPECT_TRUE(ids.insert(id).second) << "id " << id << " twice";
    std::vector<std::string> links = release_test::after(html, "href=\"#", '"');
    for (const std::string &reference : release_test::after(html, "url(#", ')'))
        links.push_back(reference);
    EXPECT_FALSE(links.empty());
    for (const std::string &link : links)
        EXPECT_TRUE(ids.count(link)) << "#" << link << " finds no id";
}
