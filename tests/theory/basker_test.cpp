// The user-function registry and loader, shared global parts and
// parseXmlFile.
#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "PUserFcnBase.h"
#include "PUserFcnRegistry.h"
#include "XmlSax.h"

namespace fs = std::filesystem;

// The first two checks hold only while nothing earlier in the process has loaded the plug-in,
// because a successful load registers its classes for the rest of the run.
TEST(UserFcnLoader, LoadsByLibraryNameAndRegistersClasses)
{
  EXPECT_FALSE(PUserFcnRegistry::IsRegistered("PTestUserFcn"));
  EXPECT_EQ(PUserFcnRegistry::New("PTestUserFcn"), nullptr);
  std::string why;
  ASSERT_EQ(PUserFcnRegistry::LoadLibrary("libTestUserFcn.so", &why), 0) << why;
  EXPECT_TRUE(PUserFcnRegistry::IsRegistered("PTestUserFcn"));
  EXPECT_EQ(PUserFcnRegistry::LoadLibrary("libTestUserFcn", &why), 0) << why; // ".so" added
  const std::string full = PUserFcnRegistry::GetOwnLibDirectory() + "/libTestUserFcn.so";
  EXPECT_EQ(PUserFcnRegistry::LoadLibrary(full, &why), 0) << why;

  std::unique_ptr<PUserFcnBase> f(PUserFcnRegistry::New("PTestUserFcn"));
  ASSERT_NE(f, nullptr);
  // By PTestUserFcn's sum this is 0.5 + 1000 * 2 + 1 * 1 + 2 * 2 = 2005.5. The 2000 shows that
  // both parameters arrived, the 4 that the second was weighted by its position.
  EXPECT_DOUBLE_EQ((*f)(0.5, {1.0, 2.0}), 0.5 + 2000.0 + 1.0 + 4.0);
  EXPECT_FALSE(f->NeedGlobalPart());
  EXPECT_FALSE(f->GlobalPartIsValid());
  // The class is registered, but its constructor throws. New turns the exception into a null
  // result, so null does not prove that a class is unknown.
  EXPECT_EQ(PUserFcnRegistry::New("PTestThrowingUserFcn"), nullptr); // construction fails
}

TEST(UserFcnLoader, FailuresHaveReasons)
{
  std::string why;
  EXPECT_EQ(PUserFcnRegistry::LoadLibrary("libNoSuchLibrary.so", &why), -1);
  EXPECT_NE(why.find("not found in"), std::string::npos) << why;
  EXPECT_NE(why.find("/usr/local/lib"), std::string::npos) << why;

  // An absolute path to an existing file takes the directory search out of play, so the failure
  // comes from loading it and has its own status, -2 instead of -1.
  const fs::path bogus = fs::current_path() / "libBogusPlugin.so";
  {
    std::ofstream out(bogus);
    out << "not a shared library";
  }
  // The failed search above left its text here; without clearing it, the check for a non-empty
  // reason would pass whatever the second call did.
  why.clear();
  EXPECT_EQ(PUserFcnRegistry::LoadLibrary(bogus.string(), &why), -2);
  EXPECT_FALSE(why.empty());
  fs::remove(bogus);

  // A library without a user function still loads with status 0, so a caller has to ask
  // IsRegistered for the class as well.
  ASSERT_EQ(PUserFcnRegistry::LoadLibrary("libTestNoClass.so", &why), 0) << why;
  EXPECT_FALSE(PUserFcnRegistry::IsRegistered("PTestNoClass"));
}

TEST(UserFcnLoader, SearchPathOrder)
{
  const char* old = std::getenv("LD_LIBRARY_PATH");
  // Copied at once, since setenv may invalidate the pointer that getenv returned; after this, old
  // serves only to tell whether the variable was set.
  const std::string saved = old ? old : "";
  // The doubled and the trailing colon each make an empty entry, which must be dropped: /opt/b
  // therefore comes directly after /opt/a.
  setenv("LD_LIBRARY_PATH", "/opt/a::/opt/b:", 1);
  const auto dirs = PUserFcnRegistry::GetLibrarySearchPath();
  ASSERT_GE(dirs.size(), 4u);
  EXPECT_EQ(dirs[0], "/opt/a");
  EXPECT_EQ(dirs[1], "/opt/b");
  EXPECT_EQ(dirs[2], PUserFcnRegistry::GetOwnLibDirectory());
  EXPECT_EQ(dirs.back(), "/usr/local/lib");
  for (const auto& d : dirs)
    EXPECT_FALSE(d.empty());
  unsetenv("LD_LIBRARY_PATH");
  EXPECT_EQ(PUserFcnRegistry::GetLibrarySearchPath().front(), PUserFcnRegistry::GetOwnLibDirectory());
  if (old)
    setenv("LD_LIBRARY_PATH", saved.c_str(), 1);
}

namespace
{
// Counts its live instances in an int of the test. That int must outlive the parts, so the test
// declares it before the shared pointers.
struct Part {
  explicit Part(int* alive) : fAlive(alive) { ++*fAlive; }
  ~Part() { --*fAlive; }
  int* fAlive;
};
struct Other {
};
} // namespace

TEST(UserFcnGlobalPart, SharedByAllUsersAndNullCountsAsAbsent)
{
  std::vector<void*> v;
  int alive = 0;
  auto make = [&alive] { return new Part(&alive); };

  // Index 1 in an empty vector grows it to two entries and leaves entry 0 null.
  auto p2 = PUserFcnGlobalPart::Acquire<Part>(v, 1, make); // a later line grows the vector first
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0], nullptr);
  auto p1 = PUserFcnGlobalPart::Acquire<Part>(v, 0, make); // null entry: made, not taken
  ASSERT_NE(p1, nullptr);
  EXPECT_NE(p1, p2);
  EXPECT_EQ(alive, 2);

  auto p1b = PUserFcnGlobalPart::Acquire<Part>(v, 0, make); // a second run finds it
  EXPECT_EQ(p1b, p1);
  EXPECT_EQ(alive, 2);

  p1.reset(); // the creator goes; the part stays for the other user
  EXPECT_EQ(alive, 2);
  p1b.reset();
  EXPECT_EQ(alive, 1);

  // a stale entry (part gone) or one of another type is not taken
  auto again = PUserFcnGlobalPart::Acquire<Part>(v, 0, make);
  EXPECT_EQ(alive, 2);
  auto other = PUserFcnGlobalPart::Acquire<Other>(v, 0, [] { return new Other(); });
  EXPECT_NE(static_cast<void*>(other.get()), static_cast<void*>(again.get()));
  // A factory that returns null gives a null pointer back.
  EXPECT_EQ(PUserFcnGlobalPart::Acquire<Part>(v, 3, [] { return static_cast<Part*>(nullptr); }), nullptr);
}

namespace
{
class CountingHandler : public xml::SaxHandler
{
public:
  int elements = 0, errors = 0;
  void OnStartElement(const char*, const xml::AttributeList&) override { ++elements; }
  void OnError(const char*) override { ++errors; }
  void OnFatalError(const char*) override { ++errors; }
};
} // namespace

TEST(ParseXmlFile, MissingGoodAndBadFiles)
{
  xml::SaxParser parser;
  CountingHandler h;
  parser.ConnectToHandler(&h);
  EXPECT_EQ(parseXmlFile(&parser, "no/such/file.xml"), 1);
  EXPECT_EQ(h.elements, 0);

  const std::string good = "basker_good.xml", bad = "basker_bad.xml";
  {
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is parsed.
    std::ofstream(good) << "<?xml version=\"1.0\"?>\n<a><b>x</b><c/></a>\n";
  }
  {
    std::ofstream(bad) << "<a><b></a>";
  }
  EXPECT_EQ(parseXmlFile(&parser, good.c_str()), 0);
  // The elements a, b and c make 3; the text x does not count. The handler is never reset, so this
  // relies on the missing file having added none.
  EXPECT_EQ(h.elements, 3);
  EXPECT_NE(parseXmlFile(&parser, bad.c_str()), 0);
  EXPECT_GT(h.errors, 0);
  fs::remove(good);
  fs::remove(bad);
}
