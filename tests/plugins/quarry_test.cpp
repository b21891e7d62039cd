// Implantation profiles: the "trim_sp" section and its messages, the
// ".rge" reader, normalisation, the energy window and the density lookup.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Locales.h"
#include "PRgeHandler.h"
#include "PluginFixtures.h"

using namespace plugfix;

namespace
{

struct Loaded {
  std::unique_ptr<PRgeHandler> handler;
  std::string err;
};

// A handler on "./startup.xml" with the given text; stderr captured.
Loaded Load(const std::string& xml)
{
  WriteText("startup.xml", xml);
  testing::internal::CaptureStderr();
  Loaded l;
  l.handler = std::make_unique<PRgeHandler>("./startup.xml");
  l.err = testing::internal::GetCapturedStderr();
  return l;
}

std::string Section(const std::string& energies, const std::string& path = "prof")
{
  return TrimSpXml("quarry", "", path, "Syn_E", energies);
}

class Quarry : public testing::Test
{
protected:
  Quarry() : fDir(testing::TempDir() + "quarry_" + std::to_string(::getpid())) {}
  void SetUp() override { WriteProfiles("prof", "Syn_E", {1000, 2000, 3000, 5000}); }
  ScopedWorkDir fDir;
};

} // namespace

TEST_F(Quarry, EnergyListsAndFileNames)
{
  {
    Loaded l = Load(Section(EnergyVect(1000, 3000, 1000)));
    ASSERT_TRUE(l.handler->IsValid()) << l.err;
    ASSERT_EQ(l.handler->GetNoOfRgeDataSets(), 3u);
    const PRgeDataList d = l.handler->GetRgeData();
    EXPECT_EQ(d[0].energy, 1000.0);
    EXPECT_EQ(d[1].energy, 2000.0);
    EXPECT_EQ(d[2].energy, 3000.0);
  }
  {
    Loaded l = Load(Section(EnergyVect(2000, 2000, 500)));
    ASSERT_TRUE(l.handler->IsValid()) << l.err;
    EXPECT_EQ(l.handler->GetNoOfRgeDataSets(), 1u);
  }
  // mixed elements keep document order and duplicates; a trailing '/' gives the same names
  {
    Loaded l = Load(
        Section("    <energy>5000</energy>\n" + EnergyVect(1000, 2000, 1000) + "    <energy>5000</energy>\n", "prof/"));
    ASSERT_TRUE(l.handler->IsValid()) << l.err;
    const PRgeDataList d = l.handler->GetRgeData();
    ASSERT_EQ(d.size(), 4u);
    EXPECT_EQ(d[0].energy, 5000.0);
    EXPECT_EQ(d[1].energy, 1000.0);
    EXPECT_EQ(d[3].energy, 5000.0);
  }
  EXPECT_EQ(PRgeHandler::RgeFileName("data", "LCCO_E", 1000), "data/LCCO_E1000.rge");
  EXPECT_EQ(PRgeHandler::RgeFileName("data/", "LCCO_E", 1000), "data/LCCO_E1000.rge");
}

TEST_F(Quarry, SectionMessages)
{
  struct Case {
    std::string body, message;
  };
  const std::vector<Case> cases = {
      {"<energy_vect/>", "PXmlRgeHandler **ERROR** Found energy_list without attributes"},
      {"<energy_vect start=\"1\" stop=\"2\"/>", "energy_list: expect 3 attributes (start, stop, step), found 2"},
      {"<energy_vect start=\"x\" stop=\"2\" step=\"1\"/>", "The found energy_list attribute 'x' which is not a number"},
      {"<energy_vect start=\"1\" stop=\"99999999999\" step=\"1\"/>",
       "The found energy_list attribute '99999999999' which is out-of-range."},
      {"<energy_vect start=\"1\" stop=\"2\" stepp=\"1\"/>",
       "Found energy_list with missing attributes. Needed start, stop and step."},
      {"<energy_vect start=\"3000\" stop=\"1000\" step=\"1000\"/>",
       "Found energy_list with start > stop. Not allowed in the context."},
      {"<energy_vect start=\"1000\" stop=\"3000\" step=\"-5\"/>",
       "Found energy_list with step < 0. Not allowed in the context."},
      // would never end
      {"<energy_vect start=\"1000\" stop=\"3000\" step=\"0\"/>",
       "Found energy_list with step == 0. Not allowed in the context."},
      // would fill the memory before any file is looked at
      {"<energy_vect start=\"0\" stop=\"2000000000\" step=\"1\"/>", "energies, more than the 100000 allowed."},
      {"<energy>abc</energy>", "The found energy 'abc' which is not a number"},
      {"<energy>1000eV</energy>", "The found energy '1000eV' which is not an integer"},
      {"<energy>123456789012</energy>", "The found energy '123456789012' which is out-of-range."},
  };
  for (const auto& c : cases) {
    Loaded l = Load(Section("    " + c.body + "\n"));
    EXPECT_FALSE(l.handler->IsValid()) << c.body;
    EXPECT_NE(l.err.find(c.message), std::string::npos) << c.body << "\n" << l.err;
    EXPECT_NE(l.err.find("\nPXmlRgeHandler **ERROR** "), std::string::npos) << l.err;
  }

  // outside "trim_sp" nothing counts, so the end-of-document checks fail in order
  struct End {
    std::string xml, message;
  };
  const std::vector<End> ends = {
      {"<a><data_path>prof</data_path><rge_fln_pre>Syn_E</rge_fln_pre><energy>1000</energy><trim_sp/></a>",
       "<data_path> content is missing!"},
      {"<a><trim_sp><data_path>prof</data_path></trim_sp><rge_fln_pre>Syn_E</rge_fln_pre></a>",
       "<rge_fln_pre> content is missing!"},
      {"<a><trim_sp><data_path>prof</data_path><rge_fln_pre>Syn_E</rge_fln_pre></trim_sp><energy>1</energy></a>",
       "no implantation energies present!"},
  };
  for (const auto& e : ends) {
    Loaded l = Load(e.xml);
    EXPECT_FALSE(l.handler->IsValid());
    EXPECT_NE(l.err.find("PXmlRgeHandler **ERROR** " + e.message), std::string::npos) << l.err;
  }
}

TEST_F(Quarry, ConstructorFailures)
{
  testing::internal::CaptureStderr();
  PRgeHandler none("");
  PRgeHandler missing("./nothing.xml");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(none.IsValid());
  EXPECT_FALSE(missing.IsValid());
  EXPECT_NE(err.find("\n**ERROR** NO xml file name provided.\n\n"), std::string::npos) << err;
  EXPECT_NE(err.find("**ERROR** xml file named: ./nothing.xml does not exist."), std::string::npos);

  Loaded bad = Load("<a><trim_sp></a>");
  EXPECT_FALSE(bad.handler->IsValid());
  EXPECT_NE(bad.err.find("PXmlRgeHandler **FATAL ERROR** "), std::string::npos) << bad.err;
  EXPECT_NE(bad.err.find("**ERROR** parsing the xml-file: ./startup.xml."), std::string::npos) << bad.err;

  // a missing profile stops the loading
  Loaded gap = Load(Section("<energy>1000</energy><energy>4000</energy><energy>5000</energy>"));
  EXPECT_FALSE(gap.handler->IsValid());
  EXPECT_NE(gap.err.find("**ERROR** rge-file: prof/Syn_E4000.rge not found."), std::string::npos) << gap.err;
  EXPECT_EQ(gap.handler->GetNoOfRgeDataSets(), 1u);
}

TEST_F(Quarry, RgeFiles)
{
  // header lines (letters, '#') are skipped; the last line counts without a newline
  WriteText("prof/Syn_E7000.rge", "# comment\nDEPTH PARTICLES\n\n  10  1\n\t20\t2  \n30 1");
  Loaded ok = Load(Section("<energy>7000</energy>"));
  ASSERT_TRUE(ok.handler->IsValid()) << ok.err;
  const PRgeData d = ok.handler->GetRgeData()[0];
  EXPECT_EQ(d.depth, (std::vector<double>{1.0, 2.0, 3.0}));
  EXPECT_EQ(d.amplitude, (std::vector<double>{1.0, 2.0, 1.0}));
  EXPECT_EQ(d.nn, (std::vector<double>{0.25, 0.5, 0.25}));
  EXPECT_EQ(d.noOfParticles, 4.0);

  // depths and counts with a decimal point read alike in the C and a
  // comma-decimal locale (a plug-in runs in the viewer's locale, where
  // "10.5" once was no number)
  for (const char* name : locales::kNames) {
    const locales::ScopedCLocale locale(name);
    ASSERT_TRUE(locale.ok());
    WriteText("prof/Syn_E7000.rge", "10.5 1\n20.25 2.5e0\n");
    Loaded decimals = Load(Section("<energy>7000</energy>"));
    ASSERT_TRUE(decimals.handler->IsValid()) << name << "\n" << decimals.err;
    EXPECT_EQ(decimals.handler->GetRgeData()[0].depth, (std::vector<double>{1.05, 2.025})) << name;
    EXPECT_EQ(decimals.handler->GetRgeData()[0].amplitude, (std::vector<double>{1.0, 2.5})) << name;
  }

  struct Case {
    std::string text, message;
  };
  const std::vector<Case> cases = {
      {"10 1\n20 2 3\n", "**ERROR** in rge-file: prof/Syn_E7000.rge, unexpected number of tokens (3)."},
      {"10 1\n20x 2\n", "lineNo: 2\n   The found depth '20x' which is not an number."},
      {"10 1\n20 2.5y\n", "lineNo: 2\n   The found #particles '2.5y' which is not an integer."},
      {"10 1\n20 nan\n", "The found #particles 'nan' which is not a number"},
      {"10 1\n20 1e999\n", "The found #particles '1e999' which is out-of-range."},
      // fewer than two depths: the first bin's density cannot be formed
      {"10 5\n", "holds 1 data line(s), at least 2 are needed."},
      {"# only a header\n", "holds 0 data line(s), at least 2 are needed."},
      // no particles: the normalisation would divide by zero
      {"10 0\n20 0\n", "the profile holds no particles (area 0)."},
      {"10 1\n10 2\n", "the depths do not increase from the surface on (data line 2)."},
      // the plug-ins' per-nm tables would grow with the depth
      {"10 1\n1000010 2\n", "the deepest depth (100001 nm) lies beyond the 100000 nm a profile may reach."},
      {"10 1\n1e13 2\n", "the deepest depth (1e+12 nm) lies beyond the 100000 nm a profile may reach."},
  };
  for (const auto& c : cases) {
    WriteText("prof/Syn_E7000.rge", c.text);
    Loaded l = Load(Section("<energy>7000</energy><energy>1000</energy>"));
    EXPECT_FALSE(l.handler->IsValid()) << c.text;
    EXPECT_NE(l.err.find(c.message), std::string::npos) << c.text << "\n" << l.err;
  }

  // a profile kept after a bad number (its later energies are looked up) is bounded too
  WriteText("prof/Syn_E7000.rge", "10 1\n1e13 2x\n");
  Loaded kept = Load(Section("<energy>7000</energy>"));
  EXPECT_FALSE(kept.handler->IsValid());
  EXPECT_NE(kept.err.find("the deepest depth (1e+12 nm) lies beyond"), std::string::npos) << kept.err;
  for (unsigned int i = 0; i < kept.handler->GetNoOfRgeDataSets(); ++i)
    EXPECT_LE(kept.handler->GetZmax(static_cast<int>(i)), PRgeHandler::kMaxDepth);

  // a profile down to the deepest depth allowed is read
  WriteText("prof/Syn_E7000.rge", "10 1\n1000000 2\n");
  Loaded deep = Load(Section("<energy>7000</energy>"));
  ASSERT_TRUE(deep.handler->IsValid()) << deep.err;
  EXPECT_EQ(deep.handler->GetDensitiesPerNm(0).size(), 100002u);

  // after a bad number the later profiles are only looked up: a missing one is still reported
  WriteText("prof/Syn_E7000.rge", "10 1\n20x 2\n30 1\n");
  Loaded later = Load(Section("<energy>7000</energy><energy>1000</energy><energy>4000</energy>"));
  EXPECT_FALSE(later.handler->IsValid());
  EXPECT_NE(later.err.find("rge-file: prof/Syn_E4000.rge not found."), std::string::npos) << later.err;
}

TEST_F(Quarry, EnergyWindowAndDensity)
{
  WriteText("prof/Syn_E7000.rge", "10 1\n20 2\n30 1\n");
  WriteText("prof/Syn_E7500.rge", "10 1\n20 2\n30 1\n40 1\n");
  Loaded l = Load(Section("<energy>7000</energy><energy>7500</energy><energy>1000</energy>"));
  ASSERT_TRUE(l.handler->IsValid()) << l.err;
  const PRgeHandler& h = *l.handler;
  struct Case {
    double energy;
    int index;
  };
  // 500 below and 899 above are in, 900 away on either side out; the first of two within reach wins
  for (const Case c : {Case{7000, 0}, Case{6500, 0}, Case{7899, 0}, Case{7000 - 900, -1}, Case{7400, 0}, Case{8399, 1},
                       Case{7500 + 900, -1}, Case{1000, 2}, Case{101, 2}, Case{100, -1}, Case{0, -1}, Case{50000, -1}})
    EXPECT_EQ(h.GetEnergyIndex(c.energy), c.index) << c.energy;

  EXPECT_EQ(h.GetZmax(0), 3.0);
  EXPECT_EQ(h.GetZmax(7100.0), 3.0);
  EXPECT_EQ(h.GetZmax(-1), -1.0);
  EXPECT_EQ(h.GetZmax(3), -1.0);
  EXPECT_EQ(h.GetZmax(20000.0), -1.0);

  // grid 1, 2, 3 nm with nn 0.25, 0.5, 0.25
  struct N {
    double z, n;
  };
  for (const N c : {N{0.0, 0.0}, N{0.5, 0.125}, N{1.0, 0.25}, N{1.5, 0.375}, N{2.0, 0.5}, N{3.0, 0.25}, N{3.0001, 0.0},
                    N{-0.1, 0.0}})
    EXPECT_DOUBLE_EQ(h.Get_n(0, c.z), c.n) << c.z;
  EXPECT_EQ(h.Get_n(-1, 1.0), 0.0);
  EXPECT_EQ(h.Get_n(3, 1.0), 0.0);
  EXPECT_DOUBLE_EQ(h.Get_n(7000.0, 2.0), 0.5);
  EXPECT_EQ(h.Get_n(20000.0, 2.0), 0.0);
}

TEST_F(Quarry, ProfilesAreNormalisedToOne)
{
  // 1 nm and 0.25 nm bins: the density integrates to 1 over depth
  WriteProfiles("fine", "Syn_E", {5000}, 2.5);
  for (const std::string path : {"prof", "fine"}) {
    Loaded l = Load(TrimSpXml("q", "", path, "Syn_E", "<energy>5000</energy>"));
    ASSERT_TRUE(l.handler->IsValid()) << l.err;
    const PRgeData d = l.handler->GetRgeData()[0];
    double area = 0.0, particles = 0.0;
    for (std::size_t i = 0; i < d.nn.size(); ++i) {
      area += d.nn[i] * (d.depth[i] - (i ? d.depth[i - 1] : 0.0));
      particles += d.amplitude[i];
    }
    EXPECT_NEAR(area, 1.0, 1e-12) << path;
    EXPECT_DOUBLE_EQ(d.noOfParticles, particles);
    // and the interpolated density too, integrated on a fine grid
    const double zmax = l.handler->GetZmax(0), dz = 0.01;
    double integral = 0.0;
    for (double z = 0.5 * dz; z < zmax; z += dz)
      integral += l.handler->Get_n(0, z) * dz;
    EXPECT_NEAR(integral, 1.0, 2e-3) << path;
  }
}
