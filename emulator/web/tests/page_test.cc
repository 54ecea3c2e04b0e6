// The dashboard's page, script and style sheet read as text: what a strict
// Content-Security-Policy allows, the token placeholder, the paths the page
// asks for, and the element ids the script uses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Binary mode keeps line endings as stored, which the copy comparison below depends on. A file
// that cannot be opened records a failure but does not stop the test; the caller gets an empty
// string.
std::string read_text(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  EXPECT_TRUE(f) << "cannot read " << path;
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Without DA660_SOURCE_DIR the path is relative to the current directory, so the tests can also
// run from the top of the source tree.
std::filesystem::path source_file(const char* name) {
  const char* dir = std::getenv("DA660_SOURCE_DIR");
  return std::filesystem::path(dir ? dir : ".") / "emulator/web" / name;
}

// root has to be relative, since joining an absolute path would discard dir. An empty root leaves
// the build directory itself.
std::filesystem::path built_file(const char* root, const char* name) {
  const char* dir = std::getenv("DA660_BINARY_DIR");
  return std::filesystem::path(dir ? dir : ".") / root / "emulator/web" / name;
}

struct tag {
  std::string name;  // lower case; "/name" for an end tag
  std::map<std::string, std::string> attributes;  // names in lower case
  // Lets a caller read the text that follows the tag, as the script body check does.
  std::size_t end = 0;  // offset just past '>'
};

std::string lower(std::string s) {
  // The cast to unsigned char is needed because std::tolower is undefined for negative values
  // other than EOF, and a plain char may be negative for non-ASCII bytes.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Every tag of the page in order, comments and the doctype skipped.
std::vector<tag> tags_of(const std::string& html) {
  static const std::regex name_re(R"(^<(/?[A-Za-z][A-Za-z0-9-]*))");
  static const std::regex attr_re(R"(([^\s"'<>/=]+)(?:\s*=\s*("[^"]*"|'[^']*'|[^\s"'=<>`]+))?)");
  std::vector<tag> tags;
  std::size_t at = 0;
  while ((at = html.find('<', at)) != std::string::npos) {
    if (html.compare(at, 4, "<!--") == 0) {
      // The search starts after the four opening characters, so their own dashes cannot serve as
      // the end of the comment.
      std::size_t close = html.find("-->", at + 4);
      EXPECT_NE(close, std::string::npos) << "unclosed comment";
      // An unclosed comment moves the position to the end of the text, which ends the loop at the
      // next find.
      at = close == std::string::npos ? html.size() : close + 3;
      continue;
    }
    std::size_t close = html.find('>', at);
    EXPECT_NE(close, std::string::npos) << "unclosed tag";
    if (close == std::string::npos) break;
    std::string text = html.substr(at, close + 1 - at);
    // Moving on before the checks below lets each continue resume after this tag.
    at = close + 1;
    if (text.compare(0, 2, "<!") == 0) continue;
    std::smatch m;
    if (!std::regex_search(text, m, name_re)) {
      ADD_FAILURE() << "stray '<' in " << text;
      continue;
    }
    tag t;
    t.name = lower(m[1]);
    t.end = at;
    // Drops the matched "<name" and the final '>'. For <meta name="x">, 15 characters long with 5
    // matched, it keeps the 9 characters of ' name="x"'. The slash of a self-closing tag that
    // stands apart is ignored, as attr_re does not allow it in a name.
    std::string rest = text.substr(m.length(0), text.size() - m.length(0) - 1);
    for (auto it = std::sregex_iterator(rest.begin(), rest.end(), attr_re); it != std::sregex_iterator(); ++it) {
      // An attribute without a value leaves group 2 unmatched, which converts to an empty string.
      std::string value = (*it)[2];
      // Quotes are stripped so that quoted and unquoted spellings compare equal in the tests.
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'')) value = value.substr(1, value.size() - 2);
      std::string name = lower((*it)[1]);
      EXPECT_FALSE(t.attributes.count(name)) << "attribute " << name << " twice in " << text;
      t.attributes[name] = value;
    }
    tags.push_back(std::move(t));
  }
  return tags;
}

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  // Advances by one character, so overlapping matches count as well: "aa" occurs twice in "aaa".
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Members are initialised in the order they are declared, so html has to stay above tags, which is
// parsed from it.
struct page_files {
  std::string html = read_text(source_file("dashboard.html"));
  std::string js = read_text(source_file("dashboard.js"));
  std::string css = read_text(source_file("dashboard.css"));
  std::vector<tag> tags = tags_of(html);
};

const page_files& files() {
  // Read and parsed once, on the first call, then shared read-only by the tests. Failures found
  // while reading or parsing are therefore reported in whichever test calls this first.
  static const page_files f;
  return f;
}

TEST(DashboardPage, TokenPlaceholderOnceInItsMetaElement) {
  const page_files& f = files();
  // One occurrence in the whole text, together with the exact content check in the loop, means the
  // placeholder stands nowhere else, not even in a comment.
  EXPECT_EQ(count_of(f.html, "{{TOKEN}}"), 1u);
  int metas = 0;
  for (const tag& t : f.tags) {
    if (t.name != "meta" || !t.attributes.count("name") || t.attributes.at("name") != "da660-token") continue;
    ++metas;
    EXPECT_EQ(t.attributes.count("content") ? t.attributes.at("content") : "", "{{TOKEN}}");
  }
  EXPECT_EQ(metas, 1);
  EXPECT_EQ(count_of(f.js, "{{TOKEN}}"), 0u);
  EXPECT_EQ(count_of(f.css, "{{TOKEN}}"), 0u);
  // The script has to look the token up by this selector and send it in this header. Both are
  // matched as literal text, so a change of quotes or spacing in the script fails here.
  EXPECT_NE(f.js.find("meta[name=\"da660-token\"]"), std::string::npos);
  EXPECT_NE(f.js.find("'X-DA660-Token': token"), std::string::npos);
}

TEST(DashboardPage, NothingInlineThatTheContentPolicyRefuses) {
  const page_files& f = files();
  int scripts = 0;
  for (std::size_t i = 0; i < f.tags.size(); ++i) {
    const tag& t = f.tags[i];
    SCOPED_TRACE(t.name);
    EXPECT_NE(t.name, "style") << "style element";
    EXPECT_NE(t.name, "base") << "base element";
    EXPECT_NE(t.name, "iframe");
    EXPECT_NE(t.name, "object");
    EXPECT_NE(t.name, "embed");
    for (const auto& [name, value] : t.attributes) {
      EXPECT_NE(name, "style") << "style attribute";
      // Any attribute name that starts with "on" and is longer than two letters is refused, not
      // just known event names.
      EXPECT_FALSE(name.size() > 2 && name.compare(0, 2, "on") == 0) << "inline handler " << name;
      std::string v = lower(value);
      EXPECT_EQ(v.find("javascript:"), std::string::npos) << name;
      EXPECT_EQ(v.find("data:"), std::string::npos) << name;
    }
    if (t.name == "script") {
      ++scripts;
      EXPECT_TRUE(t.attributes.count("src")) << "inline script";
      // Fatal, because the next line indexes i + 1.
      ASSERT_LT(i + 1, f.tags.size());
      EXPECT_EQ(f.tags[i + 1].name, "/script");
      // Takes the text from the end of the start tag to the next '<'; white space alone is
      // accepted there.
      std::string body = f.html.substr(t.end, f.html.find('<', t.end) - t.end);
      EXPECT_EQ(body.find_first_not_of(" \t\r\n"), std::string::npos) << "script body";
    }
    if (t.name == "meta" && t.attributes.count("http-equiv"))
      ADD_FAILURE() << "http-equiv meta: the server sets the headers";
  }
  EXPECT_EQ(scripts, 1);

  // The script: no evaluation of text, no markup parsing, no style attributes.
  const std::regex refused_js(
      R"(\beval\s*\(|\bnew\s+Function\b|\bFunction\s*\(|set(Timeout|Interval)\s*\(\s*['"`]|innerHTML|outerHTML|insertAdjacentHTML|document\.write|setAttribute\s*\(\s*['"](style|on)|cssText|javascript:|data:|import\s*\()");
  std::smatch m;
  // The pattern runs over the raw script, comments included, so even an object key spelled "data:"
  // fails. Timers are refused just when their first argument starts with a quote or backtick;
  // passing a function is fine.
  EXPECT_FALSE(std::regex_search(f.js, m, refused_js)) << m.str();
  // The style sheet: no imports, no pictures from elsewhere, no scripted values.
  const std::regex refused_css(R"(@import|url\s*\(|expression\s*\(|data:|javascript:)");
  EXPECT_FALSE(std::regex_search(f.css, m, refused_css)) << m.str();
}

TEST(DashboardPage, AsksOnlyForItsOwnRoutes) {
  const page_files& f = files();
  const std::set<std::string> page_paths = {"/dashboard.css", "/dashboard.js", "/logo.png", "/cockpit.png",
                                            "/ignition-key.png", "/storage.bin", "/trace.csv"};
  std::set<std::string> used;
  for (const tag& t : f.tags)
    for (const char* a : {"src", "href", "action", "srcset", "poster", "formaction"})
      if (t.attributes.count(a)) {
        const std::string& v = t.attributes.at(a);
        // Values are compared whole, so a query string or a srcset with a size descriptor would
        // not match.
        EXPECT_TRUE(page_paths.count(v)) << t.name << " " << a << "=" << v;
        used.insert(v);
      }
  // Equality works both ways: a listed path that the page no longer uses fails too.
  EXPECT_EQ(used, page_paths);
  bool icon = false;
  for (const tag& t : f.tags)
    icon |= t.name == "link" && t.attributes.count("rel") && t.attributes.at("rel") == "icon" &&
            t.attributes.count("href") && t.attributes.at("href") == "/logo.png";
  EXPECT_TRUE(icon) << "the logo is the icon, so the browser asks for no other";

  // Every path the script names is an API route; no other host anywhere.
  const std::set<std::string> script_paths = {"/api/state", "/api/action"};
  const std::regex quoted_path(R"(['"`](/[^'"`]*)['"`])");
  std::set<std::string> script_used;
  // Captures whatever follows a quote and starts with a slash, up to the next quote. '/api/state'
  // gives /api/state, while '/api/state?x=1' would be a different entry and fail.
  for (auto it = std::sregex_iterator(f.js.begin(), f.js.end(), quoted_path); it != std::sregex_iterator(); ++it)
    script_used.insert((*it)[1]);
  EXPECT_EQ(script_used, script_paths);
  for (const std::string* text : {&f.html, &f.js, &f.css}) {
    // These searches cover comments as well, and also XML namespace addresses in inline SVG.
    EXPECT_EQ(text->find("http:"), std::string::npos);
    EXPECT_EQ(text->find("https:"), std::string::npos);
    // The slashes are part of the search because a bare "ws:" would also match words such as
    // "rows:".
    EXPECT_EQ(text->find("ws://"), std::string::npos);
    EXPECT_EQ(text->find("wss:"), std::string::npos);
    // Catches quoted addresses that leave out the scheme and start with two slashes.
    EXPECT_EQ(text->find("'//"), std::string::npos);
    EXPECT_EQ(text->find("\"//"), std::string::npos);
  }
}

TEST(DashboardPage, ScriptFindsEveryElementItNames) {
  const page_files& f = files();
  std::map<std::string, int> ids;
  for (const tag& t : f.tags)
    if (t.attributes.count("id")) ++ids[t.attributes.at("id")];
  for (const auto& [id, n] : ids) EXPECT_EQ(n, 1) << "id " << id << " is not unique";

  // Literal ids: $('x'), setText('x', ...), the display table ['x', ...] and
  // the wiring helpers click('x', ...) and control('x', ...).
  const std::regex literal_id(R"((?:\$\(|setText\(|fillRows\(|click\(|control\(|numberOf\(|\[)'([a-z][a-z0-9-]*)')");
  std::set<std::string> named;
  // Any array literal that opens with a single-quoted lower-case word counts as naming an id. A
  // joined id such as $('adc-' + n) would be captured as "adc-" and fail the lookup.
  for (auto it = std::sregex_iterator(f.js.begin(), f.js.end(), literal_id); it != std::sregex_iterator(); ++it)
    named.insert((*it)[1]);
  // Ids put together at run time cannot be found by the pattern, so they are listed by hand: adc-0
  // to adc-7 here, and the two range inputs with "-value" appended below.
  for (int ch = 0; ch < 8; ++ch) named.insert("adc-" + std::to_string(ch));
  for (const char* range : {"throttle-input", "coolant-input"}) named.insert(std::string(range) + "-value");
  // Guards against the pattern silently matching little or nothing after the script's helpers are
  // renamed, which would leave the loop below with almost nothing to check.
  EXPECT_GT(named.size(), 60u);
  for (const std::string& id : named) EXPECT_TRUE(ids.count(id)) << "the script names #" << id;
}

TEST(DashboardPage, ActionsAndControlsAreOnesTheServerKnows) {
  const page_files& f = files();
  const std::set<std::string> actions = {"load", "key", "control", "start", "pause", "diagnostics",
                                         "diagnostic-item", "diagnostic-test", "diagnostic-next",
                                         "clear-history", "tick", "step", "adc", "verify"};
  const std::set<std::string> controls = {"model", "throttle", "gear", "coolant", "fault", "run"};
  std::set<std::string> used_actions, used_controls;
  // Both patterns need single quotes and exactly one space as written. control_re skips the first
  // argument, the element id, and captures the second: control('x', 'gear' gives gear.
  const std::regex action_re(R"(action: '([^']*)')"), control_re(R"(control\('[^']*', '([^']*)')");
  for (auto it = std::sregex_iterator(f.js.begin(), f.js.end(), action_re); it != std::sregex_iterator(); ++it)
    used_actions.insert((*it)[1]);
  for (auto it = std::sregex_iterator(f.js.begin(), f.js.end(), control_re); it != std::sregex_iterator(); ++it)
    used_controls.insert((*it)[1]);
  // New names in the script must be added to these lists, and names it drops must be removed, or
  // the sets differ.
  EXPECT_EQ(used_actions, actions);
  EXPECT_EQ(used_controls, controls);
}

TEST(DashboardPage, BuildCopiesTheFilesIntoBothRoots) {
  for (const char* root : {"", "bin"})
    for (const char* name : {"dashboard.html", "dashboard.js", "dashboard.css"}) {
      SCOPED_TRACE(std::string(root) + "/" + name);
      // Two missing files would both read as empty and compare equal, but read_text has then
      // already recorded a failure for each.
      EXPECT_EQ(read_text(built_file(root, name)), read_text(source_file(name)));
    }
}

}  // namespace
