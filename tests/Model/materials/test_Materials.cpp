// The material library: records and sets, unit conversion, library files,
// the definition file (the delivered one walked against the solver's models)
// and the Material elements of the input file, run by the solver and checked.
#include "Model/ModelFixtures.h"

#include "NewBuildXML.h"
#include "XML.h"
#include "input/ParseXMP.h"
#include "material/EOSGeneric.h"
#include "material/FailGeneric.h"
#include "material/MatGeneric.h"
#include "pqWriteMatHelper.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTextStream>
#include <gtest/gtest.h>

#include <cmath>
#include <map>

// Builds material records by hand or from the definition file, passes them through the set, the
// library writer and the input-file writer, and compares the result with literal text, solver
// objects or a second read. A model's term list starts with the model's own row and its parameter
// rows follow. Values stay as text in the definition's units until a writer converts them by the
// power-of-ten exponents that each row carries. The two tests that run the checker and the solver
// need both programs beside the test binary, and this path needs the source tree.
#define DELIVERED_DEFINITION ORVANTIDE_SOURCE_DIR "/Qt/Model/Resources/material_definition.def"

namespace {
// A file that cannot be opened reads as empty bytes, so a missing file shows up as a failed
// comparison in the caller wherever the other side has content.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns void because a fatal gtest assertion may stand only in a void function. A failed open
// ends this helper, not the test that called it.
void WriteText(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// The order after keyword and value is unit, then the exponents of mass, length and time, then the
// power of ten of the unit itself. MPa is therefore "1", "-1", "-2", "6". Arguments left out stay
// empty strings, which the conversion counts as 0.
tagSTRUCTPtr Row(const QString& keyword, const QString& value, const QString& unit = {}, const QString& M = {},
                 const QString& L = {}, const QString& T = {}, const QString& UTM = {})
{
    auto r = tagSTRUCTPtr::create();
    r->keyword = keyword;
    r->value = value;
    r->unit = unit;
    r->M = M;
    r->L = L;
    r->T = T;
    r->UTM = UTM;
    return r;
}

// A record as the editor makes it: the model term, then copies of the
// definition's rows of that model with the given values (others keep the
// definition's default).
TermList Terms(NewBuildXML& def, const QString& category, const QString& model,
               const std::map<QString, QString>& values)
{
    // The model's own row comes first, with an empty value. The input-file writer and the library
    // both rely on this position.
    TermList terms{Row(model, {})};
    // Null means that the definition lacks the model, while a model without parameters such as
    // Rigid gives an empty list. Only the first is an error, and it is a non-fatal one since this
    // function returns a value.
    const TermList* rows = def.getCurrentParamete(category, model);
    EXPECT_TRUE(rows) << model.toStdString();
    if (!rows)
        return terms;
    // Counts the rows that took a value, so that a misspelt keyword cannot pass unnoticed. The
    // steel below gives 17 strength values and must find 17 rows.
    std::size_t used = 0;
    for (const tagSTRUCTPtr& d : *rows) {
        // Copies the row itself, not the pointer. The definition is shared by several tests, and
        // writing a value through its own row would change the defaults they read.
        auto r = tagSTRUCTPtr::create(*d);
        const auto v = values.find(d->keyword);
        if (v != values.end()) {
            r->value = v->second;
            ++used;
        }
        terms << r;
    }
    EXPECT_EQ(used, values.size()) << "a value for a row " << model.toStdString() << " does not have";
    return terms;
}

// Assembles a complete record the way the editor does. The definition must hold the density row
// and all three models, "None" included, because the density row is dereferenced unchecked and
// Terms reports a model it cannot find.
CMaterialPtr FromDefinition(NewBuildXML& def, const QString& name, const QString& density,
                            const QString& strength, const std::map<QString, QString>& strengthValues,
                            const QString& eos, const std::map<QString, QString>& eosValues,
                            const QString& failure, const std::map<QString, QString>& failureValues)
{
    auto m = CMaterialPtr::create();
    m->Name = m->ListName = name;
    // Density lives in plain fields of the record instead of a term list, so its unit and
    // exponents are copied one by one. Without the exponents 7.85 would be written unscaled
    // instead of as 7850 in kg-m-s.
    const tagSTRUCT d = *def.getCurrentParamete("Density", "Density")->first();
    m->DensityKeyword = d.keyword;
    m->DensityValue = density;
    m->DensityUnit = d.unit;
    m->DensityM = d.M;
    m->DensityL = d.L;
    m->DensityT = d.T;
    m->DensityUTM = d.UTM;
    m->StrengthKeyword = strength;
    m->EOSKeyword = eos;
    m->FailureKeyword = failure;
    // The category names must match the element names of the definition file, since a model is
    // looked up by category and keyword together. HolmquistJohnsonCook, for example, stands under
    // both strength and equation of state.
    m->StrengthTerms = Terms(def, "StrengthModel", strength, strengthValues);
    m->EOSTerms = Terms(def, "EquationOfState", eos, eosValues);
    m->FailureTerms = Terms(def, "FailureModel", failure, failureValues);
    return m;
}

// The steel of the steel-impact example in the definition's units.
CMaterialPtr Steel(NewBuildXML& def)
{
    // Rows not named here, such as PlasticWorkCoefficient with 0.9, keep the definition's default
    // and are still part of the record.
    return FromDefinition(def, "steel", "7.85", "JohnsonCook",
                          {{"Young", "2.0e5"}, {"Poisson", "0.29"}, {"Yield0", "792"}, {"B", "510"},
                           {"n", "0.26"}, {"C", "0.014"}, {"m", "1.03"}, {"epso", "1"}, {"melt", "1793"},
                           {"roomt", "293"}, {"SpecHeat", "477"}, {"ComputeTemperature", "1"},
                           {"D1", "0"}, {"D2", "0"}, {"D3", "0"}, {"D4", "0"}, {"D5", "0"}},
                          "Gruneisen", {{"C0", "4.569"}, {"S1", "1.49"}, {"gamma0", "2.17"}, {"E0", "0"}},
                          "None", {});
}

// Reads the delivered definition once for the whole run. All callers get the same object, so they
// must not change its rows.
NewBuildXML& Delivered()
{
    static NewBuildXML def;
    static const bool read = def.readFile(DELIVERED_DEFINITION);
    // Checked on each call, so that every test using the definition reports a failed read and not
    // just the first.
    EXPECT_TRUE(read);
    return def;
}

QString Attr(const LathwerkXmlElement* e, const char* name) { return e->attribute(name).value_or("<absent>"); }
} // namespace

// ------------------------------------------------------------------ units
TEST(MaterialUnits, TransformUnitIntoTheJobsUnits)
{
    struct Case
    {
        const char* what;
        // Mass, length and time of the job, each as the power of ten that counts its units in one
        // kg, m or s. Thus kg-m-s is {0, 0, 0}, mg-mm-ms is {6, 3, 3} and g-cm-us is {3, 2, 6}.
        int units[3];
        QString M, L, T, UTM, value, expected;
    };
    // The factor is ten to the power UTM + M*mass + L*length + T*time. For MPa in mg-mm-ms that is
    // 6 + 6 - 3 - 6 = 3, so 2.1e5 becomes 210000000. In g-cm-us it is 6 + 3 - 2 - 12 = -5, which
    // gives 2.1. Results are compared as text, so the number format counts too: 7.850 comes out as
    // 7.85.
    const Case cases[] = {
        {"g/cm^3 in mg-mm-ms", {6, 3, 3}, "1", "-3", "0", "3", "7.85", "7.85"},
        {"MPa in mg-mm-ms", {6, 3, 3}, "1", "-1", "-2", "6", "2.1e5", "210000000"},
        {"no exponents: the value in 15 digits", {6, 3, 3}, "", "", "", "", "7.850", "7.85"},
        {"empty value", {6, 3, 3}, "1", "-1", "-2", "6", "", "0"},
        {"MPa in g-cm-us divides", {3, 2, 6}, "1", "-1", "-2", "6", "2.1e5", "2.1"},
        {"g/cm^3 in kg-m-s", {0, 0, 0}, "1", "-3", "0", "3", "7.85", "7850"},
        {"dimensionless in kg-m-s", {0, 0, 0}, "0", "0", "0", "0", "0.9", "0.9"},
        {"dimensionless in g-cm-us", {3, 2, 6}, "0", "0", "0", "0", "0.9", "0.9"},
        {"Mbar in kg-m-s", {0, 0, 0}, "1", "-1", "-2", "11", "1", "100000000000"},
        {"non-numeric exponents count 0", {6, 3, 3}, "x", "", " ", "", "4.5", "4.5"},
        {"J/Kg.K in mm-ms", {6, 3, 3}, "0", "2", "-2", "0", "477", "477"},
        {"J/Kg.K in g-cm-us", {3, 2, 6}, "0", "2", "-2", "0", "477", "4.77e-06"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts with other text to show that the output is overwritten in every case, also when
        // the value or the exponents are empty.
        QString out = "stale";
        XML::transformUnit(c.units, c.M, c.L, c.T, c.UTM, c.value, out);
        EXPECT_EQ(out, c.expected);
        // And back again.
        EXPECT_DOUBLE_EQ(XML::inverseTransformUnit(c.units, c.M, c.L, c.T, c.UTM, out).toDouble(), c.value.toDouble());
    }
}

// ------------------------------------------------------------------- set
TEST(MaterialSet, SharesRecordsAndRowsAndDropsWithoutDangling)
{
    // Records and rows are held by shared pointers, and the test goes through the operations in
    // one running sequence, so each expected list depends on the steps before it.
    XML set;
    auto a = CMaterialPtr::create();
    a->Name = a->ListName = "a";
    a->StrengthTerms << Row("IsoElastic", {}) << Row("Young", "1");
    auto b = CMaterialPtr::create();
    b->Name = b->ListName = "b";
    set.addMaterial(a);
    set.addMaterial(b);
    auto a2 = CMaterialPtr::create();
    a2->Name = a2->ListName = "a";
    set.addMaterial(a2); // replaces, moving to the end
    EXPECT_EQ(set.materialList(), QStringList({"b", "a"}));
    EXPECT_EQ(set.GetMaterial("a"), a2);
    EXPECT_FALSE(set.GetMaterial("A")); // case-sensitive
    // The index is looked up by the record's address, not its name: the set still holds an "a",
    // but it is a2, so the replaced record is not found.
    EXPECT_EQ(set.GetMaterialIndex(a.data()), -1);
    EXPECT_EQ(set.GetMaterialIndex(b.data()), 0);

    // Copies share their rows with the source.
    set.addMaterial(a);
    // Unlike addMaterial, copying does not replace a record of the same name. The second copy is
    // also called "a-new", and both go to the end.
    set.copyMaterial(a);
    set.copyMaterial(a);
    EXPECT_EQ(set.materialList(), QStringList({"b", "a", "a-new", "a-new"}));
    const CMaterialPtr copy = set.GetMaterialFromIndex(2);
    EXPECT_EQ(copy->Name, "a-new");
    // Writes through the copy's row and reads through the source's. An editor that changes a
    // copied material therefore changes the original too, unless it gives the copy new rows first.
    copy->StrengthTerms[1]->value = "2";
    EXPECT_EQ(a->StrengthTerms[1]->value, "2");
    // Deletes by name, so every record of that name goes at once. Two neighbours are used because
    // a loop that steps on after removing an entry would skip the second.
    set.deleteMaterial("a-new"); // both adjacent copies
    EXPECT_EQ(set.materialList(), QStringList({"b", "a"}));
    EXPECT_EQ(copy->StrengthTerms[1]->value, "2"); // still alive for its holder

    // A replaced record stays valid for whoever holds it.
    XML other;
    other.addMaterial(b);
    // Works by position and does not look at names, so it can leave two records called "a", unlike
    // addMaterial.
    set.replace(0, a2);
    EXPECT_EQ(set.materialList(), QStringList({"a", "a"}));
    EXPECT_EQ(other.GetMaterial("b")->Name, "b");
    set.AppendXML(&other);
    // Appending the set to itself must stop at the length it had at the start. The three records
    // become six and the loop does not chase its own additions.
    set.AppendXML(&set);
    EXPECT_EQ(set.materialList(), QStringList({"a", "a", "b", "a", "a", "b"}));
    EXPECT_EQ(set.count(), 6);
    // One past the last index gives a null record, not an out-of-range access.
    EXPECT_FALSE(set.GetMaterialFromIndex(6));
}

// --------------------------------------------------------- library files
namespace {
// A fixed record that covers the cases of the file format: rows with and without exponents, an
// empty value, quotes and an ampersand in the reference, and a parameter row after the failure
// model when that model is Pmin.
CMaterialPtr LibraryRecord(const QString& name, const QString& failure)
{
    auto m = CMaterialPtr::create();
    m->Name = m->ListName = name;
    m->DensityKeyword = "Density";
    m->DensityValue = "7.85";
    m->DensityUnit = "g/cm^3";
    m->DensityM = "1";
    m->DensityL = "-3";
    m->DensityT = "0";
    m->DensityUTM = "3";
    m->StrengthKeyword = "IsoElastic";
    m->StrengthTerms << Row("IsoElastic", "", "") << Row("Young", "2e5", "MPa", "1", "-1", "-2", "6")
                     << Row("Poisson", "", "None", "0", "0", "0", "0");
    m->EOSKeyword = "None";
    m->EOSTerms << Row("None", "", "");
    m->FailureKeyword = failure;
    // The value "v" and unit "u" carry no meaning. They show that a model's own row keeps these
    // two fields through the file.
    m->FailureTerms << Row(failure, "v", "u");
    if (failure == "Pmin")
        m->FailureTerms << Row("pmin", "-10", "MPa", "1", "-1", "-2", "6");
    m->Reference = "Handbook & \"tables\"";
    return m;
}

// The exact bytes expected for the two records. Parameter rows have no parent of their own: they
// are siblings that belong to the model element before them, so the order of elements carries the
// structure. Model elements store keyword, value and unit, while parameters add the four
// exponents.
const char* const kGoldenLibrary = R"(<?xml version="1.0" encoding="UTF-8"?>
<xbel num="2">
    <Material name="steel">
        <Density keyword="Density" value="7.85" unit="g/cm^3" M="1" L="-3" T="0" UTM="3"/>
        <Strength keyword="IsoElastic" value="" unit=""/>
        <Parameter keyword="Young" value="2e5" unit="MPa" M="1" L="-1" T="-2" UTM="6"/>
        <Parameter keyword="Poisson" value="" unit="None" M="0" L="0" T="0" UTM="0"/>
        <EOS keyword="None" value="" unit=""/>
        <Failure keyword="None" value="v" unit="u"/>
        <Reference keyword="Material_Reference" value="Handbook &amp; &quot;tables&quot;" unit="" M="" L="" T="" UTM=""/>
    </Material>
    <Material name="iron">
        <Density keyword="Density" value="7.85" unit="g/cm^3" M="1" L="-3" T="0" UTM="3"/>
        <Strength keyword="IsoElastic" value="" unit=""/>
        <Parameter keyword="Young" value="2e5" unit="MPa" M="1" L="-1" T="-2" UTM="6"/>
        <Parameter keyword="Poisson" value="" unit="None" M="0" L="0" T="0" UTM="0"/>
        <EOS keyword="None" value="" unit=""/>
        <Failure keyword="Pmin" value="v" unit="u"/>
        <Parameter keyword="pmin" value="-10" unit="MPa" M="1" L="-1" T="-2" UTM="6"/>
        <Reference keyword="Material_Reference" value="Handbook &amp; &quot;tables&quot;" unit="" M="" L="" T="" UTM=""/>
    </Material>
</xbel>
)";

// Compares seven fields per row as string lists, so a failure prints whole rows. A null and an
// empty QString count as equal, which is needed because absent exponents may come back as either.
void ExpectSameTerms(const TermList& a, const TermList& b)
{
    // Fatal, because the loop below indexes both lists by the length of the first.
    ASSERT_EQ(a.size(), b.size());
    for (int i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(QStringList({a[i]->keyword, a[i]->value, a[i]->unit, a[i]->M, a[i]->L, a[i]->T, a[i]->UTM}),
                  QStringList({b[i]->keyword, b[i]->value, b[i]->unit, b[i]->M, b[i]->L, b[i]->T, b[i]->UTM}));
    }
}
} // namespace

TEST(MaterialLibrary, GoldenBytesAndAWriteReadCycleKeepsEveryStoredField)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/lib.mlb";
    XML set;
    set.addMaterial(LibraryRecord("steel", "None"));
    set.addMaterial(LibraryRecord("iron", "Pmin"));
    ASSERT_TRUE(set.writeLibrary(path));
    // Compares raw bytes, so a change in indentation, attribute order, escaping or line ends fails
    // here even if the file would still read back.
    EXPECT_EQ(ReadAll(path), QByteArray(kGoldenLibrary));

    XML read;
    ASSERT_TRUE(read.readFile(path));
    EXPECT_EQ(read.libraryPath(), path);
    ASSERT_EQ(read.count(), 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const CMaterial& a = *set.GetMaterialFromIndex(i);
        const CMaterial& b = *read.GetMaterialFromIndex(i);
        EXPECT_EQ(QStringList({b.Name, b.ListName, b.StrengthKeyword, b.EOSKeyword, b.FailureKeyword,
                               b.DensityKeyword, b.DensityValue, b.DensityUnit, b.DensityM, b.DensityL, b.DensityT,
                               b.DensityUTM, b.Reference}),
                  QStringList({a.Name, a.ListName, a.StrengthKeyword, a.EOSKeyword, a.FailureKeyword,
                               a.DensityKeyword, a.DensityValue, a.DensityUnit, a.DensityM, a.DensityL, a.DensityT,
                               a.DensityUTM, a.Reference}));
        ExpectSameTerms(b.StrengthTerms, a.StrengthTerms);
        ExpectSameTerms(b.EOSTerms, a.EOSTerms);
        ExpectSameTerms(b.FailureTerms, a.FailureTerms);
        // Brush, CheckState and Number are not in the file. A record that was read must have these
        // fixed starting values and not leftovers.
        EXPECT_EQ(b.Brush, QBrush(QColor(255, 255, 255), Qt::SolidPattern));
        EXPECT_EQ(b.CheckState, 0);
        EXPECT_TRUE(b.Number.isEmpty());
    }
    // Reading again replaces the set's contents.
    ASSERT_TRUE(read.readFile(path));
    EXPECT_EQ(read.materialList(), QStringList({"steel", "iron"}));
}

TEST(MaterialLibrary, EmptyMiscountedTruncatedAndMissingFiles)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/lib.mlb";
    // One set serves all the cases, so each read must also clear what the previous one left
    // behind.
    XML set;

    // No materials; a "num" that disagrees; root children other than materials.
    WriteText(path, "<?xml version=\"1.0\"?>\n<xbel num=\"3\"/>\n");
    // An empty library is a success with no records, whatever its "num" says.
    EXPECT_TRUE(set.readFile(path));
    EXPECT_EQ(set.count(), 0);
    QByteArray golden(kGoldenLibrary);
    // The count 7 against two real materials shows that the reader goes by the elements it finds.
    // The added Note must be stepped over without ending the read.
    golden.replace("<xbel num=\"2\">", "<xbel num=\"7\">\n    <Note/>");
    WriteText(path, golden);
    EXPECT_TRUE(set.readFile(path));
    EXPECT_EQ(set.materialList(), QStringList({"steel", "iron"}));

    // Truncated inside the second material: the first is kept.
    const QByteArray whole(kGoldenLibrary);
    // Cuts the file where iron already has its strength and equation of state but no failure
    // model. The read returns false, keeps the finished steel and drops the partial iron, so false
    // does not imply an empty set.
    WriteText(path, whole.left(whole.indexOf("<Failure keyword=\"Pmin\"")));
    EXPECT_FALSE(set.readFile(path));
    EXPECT_EQ(set.materialList(), QStringList({"steel"}));
    EXPECT_EQ(set.GetMaterial("steel")->Reference, "Handbook & \"tables\"");

    // Missing, not XML, a material without its model elements: an empty set,
    // the path remembered, no hang.
    const QString missing = dir.path() + "/none.mlb";
    EXPECT_FALSE(set.readFile(missing));
    EXPECT_EQ(set.count(), 0);
    EXPECT_EQ(set.libraryPath(), missing);
    WriteText(path, "not a library");
    EXPECT_FALSE(set.readFile(path));
    EXPECT_EQ(set.count(), 0);
    // Well-formed XML, but the material ends after its density. The reader must notice the end of
    // the element while it looks for the model elements.
    WriteText(path, "<xbel><Material name=\"x\"><Density keyword=\"Density\"/></Material></xbel>");
    EXPECT_FALSE(set.readFile(path));
    EXPECT_EQ(set.count(), 0);

    // A folder that cannot take the file: nothing written, false.
    EXPECT_FALSE(set.writeLibrary(dir.path() + "/no/such/folder/lib.mlb"));
}

// --------------------------------------------------------- definition file
TEST(MaterialDefinitionFile, ReaderCases)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/def.def";
    // Each entry tests one reader rule: a model with no children, a misspelt attribute, a
    // parameter inside a comment, a parameter with just a keyword, and two models with the same
    // keyword. The root element's name is free.
    WriteText(path, R"(<?xml version="1.0"?>
<AnyRoot>
  <StrengthModel>
    <Data keyword="Rigid" displayname="Rigid"/>
    <Data keyword="IsoElastic" displaynam="typo">
      <Parameter keyword="Young" displayname="E" value="1" unit="MPa" M="1" L="-1" T="-2" UTM="6" max="" min="0" datatype="float"/>
      <!-- <Parameter keyword="Hidden"/> -->
      <Parameter keyword="Poisson"/>
    </Data>
    <Data keyword="IsoElastic" displayname="second"><Parameter keyword="Other"/></Data>
  </StrengthModel>
  <FailureModel><Data keyword="None"/></FailureModel>
</AnyRoot>
)");
    NewBuildXML def;
    ASSERT_TRUE(def.readFile(path));
    ASSERT_EQ(def.models().size(), 4);
    EXPECT_EQ(def.models()[0].paramCount, "0");
    EXPECT_TRUE(def.models()[0].params.isEmpty());
    EXPECT_EQ(def.models()[1].displayname, "");
    EXPECT_EQ(def.models()[1].paramCount, "2"); // the comment is not a row
    // With two IsoElastic entries the first one wins, so two rows come back and not the single
    // "Other".
    const TermList* rows = def.getCurrentParamete("StrengthModel", "IsoElastic");
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2);
    const tagSTRUCT& young = *rows->first();
    EXPECT_EQ(QStringList({young.keyword, young.displayname, young.value, young.unit, young.M, young.L, young.T,
                           young.UTM, young.max, young.min, young.datatype}),
              QStringList({"Young", "E", "1", "MPa", "1", "-1", "-2", "6", "", "0", "float"}));
    EXPECT_EQ(rows->at(1)->keyword, "Poisson");
    EXPECT_TRUE(rows->at(1)->unit.isEmpty());
    // A keyword is found only within its own category. IsoElastic exists under strength, yet
    // asking for it under failure gives null.
    EXPECT_FALSE(def.getCurrentParamete("FailureModel", "IsoElastic"));
    EXPECT_FALSE(def.getCurrentParamete("EquationOfState", "None"));

    QStringList keywords{"kept"};
    // Appends to the list it is given and returns the resulting length: one entry kept plus three
    // strength models makes 4. The duplicate keyword is listed twice.
    EXPECT_EQ(def.getCurrentSpinList("StrengthModel", keywords), 4);
    EXPECT_EQ(keywords, QStringList({"kept", "Rigid", "IsoElastic", "IsoElastic"}));
    // Receives one parameter count per model of the category in file order, so the caller must
    // provide room for them all, here three.
    int counts[3] = {-1, -1, -1};
    def.getCurrentTermArray("StrengthModel", counts);
    EXPECT_EQ(std::vector<int>(counts, counts + 3), std::vector<int>({0, 2, 1}));

    // A broken file keeps the previous list; rows handed out stay valid.
    const tagSTRUCTPtr held = rows->first();
    WriteText(path, "<AnyRoot><StrengthModel>");
    EXPECT_FALSE(def.readFile(path));
    EXPECT_FALSE(def.readFile(dir.path() + "/missing.def"));
    // A failed read leaves the four earlier models in place, which differs from the material set,
    // where a failed read drops the old records.
    EXPECT_EQ(def.models().size(), 4);
    WriteText(path, "<R/>");
    // A valid file without models is a success and does replace the list, so the definition
    // becomes empty.
    EXPECT_TRUE(def.readFile(path));
    EXPECT_TRUE(def.models().isEmpty());
    EXPECT_EQ(held->keyword, "Young");
}

TEST(MaterialDefinitionFile, DeliveredFileListsTheModelsUnitsAndDefaults)
{
    NewBuildXML& def = Delivered();
    // Order matters as well as content, since positions in the editor's lists follow the order of
    // the file.
    const QStringList expected = {
        "Density/Density",
        "StrengthModel/IsoElastic", "StrengthModel/ElaPlastic", "StrengthModel/IsoHarden",
        "StrengthModel/JohnsonCook", "StrengthModel/SimJohnsonCook", "StrengthModel/Null", "StrengthModel/Rigid",
        "StrengthModel/HighExpBurn", "StrengthModel/HolmquistJohnsonCook",
        "EquationOfState/None", "EquationOfState/Polynomial", "EquationOfState/Polynomial2", "EquationOfState/JWL",
        "EquationOfState/Gruneisen", "EquationOfState/PAlpha", "EquationOfState/HolmquistJohnsonCook",
        "EquationOfState/IncompressibleFlow", "EquationOfState/IdealGas",
        "FailureModel/None", "FailureModel/PlaStrain", "FailureModel/Pmin", "FailureModel/InstGeoStrain",
        "FailureModel/PriStress", "FailureModel/PriStrain",
        "Reference/Material_Reference"};
    QStringList read;
    for (const tagMODELTERM& m : def.models())
        read << m.category + "/" + m.keyword;
    EXPECT_EQ(read, expected);

    // Each unit label has one set of exponents, and it is the right one.
    const std::map<QString, QStringList> units = {
        {"g/cm^3", {"1", "-3", "0", "3"}}, {"MPa", {"1", "-1", "-2", "6"}}, {"Mbar", {"1", "-1", "-2", "11"}},
        {"MPa.s", {"1", "-1", "-1", "6"}}, {"cm/us", {"0", "1", "-1", "4"}}, {"mm/us", {"0", "1", "-1", "3"}},
        {"s^-1", {"0", "0", "-1", "0"}},   {"K", {"0", "0", "0", "0"}},      {"J/Kg.K", {"0", "2", "-2", "0"}},
        {"None", {"0", "0", "0", "0"}}};
    struct Expect
    {
        QString model, keyword, unit, value, max, min, datatype;
    };
    // A sample of rows chosen for their different units, defaults, limits and data types. Some
    // keywords differ by model: E0 is in MPa under Gruneisen but in Mbar under JWL.
    const Expect rows[] = {
        {"Density", "Density", "g/cm^3", "", "", "", "float"},
        {"JohnsonCook", "Young", "MPa", "", "", "0", "float"},
        {"JohnsonCook", "Poisson", "None", "", "0.5", "0", "float"},
        {"JohnsonCook", "SpecHeat", "J/Kg.K", "", "", "", "float"},
        {"JohnsonCook", "epso", "s^-1", "1", "", "", "float"},
        {"JohnsonCook", "ComputeTemperature", "None", "0", "1", "0", "bool"},
        {"JohnsonCook", "InitialTemprature", "K", "293", "", "0", "float"},
        {"JohnsonCook", "PlasticWorkCoefficient", "None", "0.9", "1", "0", "float"},
        {"JohnsonCook", "MaxVolFactor", "None", "", "", "1", "float"},
        {"JohnsonCook", "MinVolFactor", "None", "", "1", "0", "float"},
        {"HighExpBurn", "D", "cm/us", "", "", "0", "float"},
        {"HighExpBurn", "PCJ", "Mbar", "", "", "", "float"},
        {"HighExpBurn", "mu", "MPa.s", "0", "", "0", "float"},
        {"HighExpBurn", "beta", "None", "2", "", "0", "int"},
        {"Gruneisen", "C0", "mm/us", "", "", "", "float"},
        {"Gruneisen", "E0", "MPa", "0", "", "", "float"},
        {"Gruneisen", "simplified", "None", "0", "", "", "bool"},
        {"JWL", "E0", "Mbar", "", "", "", "float"},
        {"PAlpha", "rho0s", "g/cm^3", "", "", "", "float"},
        {"Pmin", "pmin", "MPa", "", "0", "", "float"},
        {"PriStress", "PriStressMin", "MPa", "", "0", "", "float"},
        {"PriStrain", "ShearStrainMax", "None", "", "", "0", "float"},
        {"Material_Reference", "Material_Reference", "None", "", "", "", "string"},
    };
    for (const Expect& e : rows) {
        SCOPED_TRACE((e.model + "/" + e.keyword).toStdString());
        // Takes the first row that matches model and keyword, searching all categories, since the
        // expected rows do not name one.
        const tagSTRUCT* r = nullptr;
        for (const tagMODELTERM& m : def.models())
            if (m.keyword == e.model)
                for (const tagSTRUCTPtr& p : m.params)
                    if (p->keyword == e.keyword && !r)
                        r = p.data();
        ASSERT_TRUE(r);
        EXPECT_EQ(QStringList({r->unit, r->value, r->max, r->min, r->datatype}),
                  QStringList({e.unit, e.value, e.max, e.min, e.datatype}));
    }
    for (const tagMODELTERM& m : def.models())
        for (const tagSTRUCTPtr& p : m.params) {
            SCOPED_TRACE((m.keyword + "/" + p->keyword).toStdString());
            const auto u = units.find(p->unit);
            // A label outside the table stops the test here, before the iterator is dereferenced.
            // A new unit in the definition must be added to the table above.
            ASSERT_NE(u, units.end());
            EXPECT_EQ(QStringList({p->M, p->L, p->T, p->UTM}), u->second);
            EXPECT_FALSE(p->displayname.isEmpty());
        }

    // The program folder and the library's resources carry the same file.
    EXPECT_EQ(ReadAll(QCoreApplication::applicationDirPath() + "/material_definition.def"),
              ReadAll(DELIVERED_DEFINITION));
    EXPECT_EQ(ReadAll(":/Resources/material_definition.def"), ReadAll(DELIVERED_DEFINITION));
}

// Creates each model through the solver's own factory and looks up every definition row in its
// parameter map. The check runs one way: solver parameters that the definition does not list are
// not reported.
TEST(MaterialDefinitionFile, DeliveredKeywordsAreTheSolversModelsAndParameters)
{
    NewBuildXML& def = Delivered();
    int models = 0;
    for (const tagMODELTERM& m : def.models()) {
        SCOPED_TRACE((m.category + "/" + m.keyword).toStdString());
        const std::string keyword = m.keyword.toStdString();
        // Points into whichever model object is created below. The three owners are declared
        // outside the branches so that the map is still alive when the rows are checked.
        const std::map<std::string, double*>* parameters = nullptr;
        std::unique_ptr<CMatGeneric> strength;
        std::unique_ptr<CEOSGeneric> eos;
        std::unique_ptr<CFailGeneric> failure;
        if (m.category == "StrengthModel") {
            strength = CreateMaterialByKeyword(keyword);
            ASSERT_TRUE(strength);
            parameters = &strength->ParameterMap;
        } else if (m.category == "EquationOfState" && m.keyword != "None") {
            eos = CreateEOSByKeyword(keyword);
            ASSERT_TRUE(eos);
            parameters = &eos->ParameterMap;
        } else if (m.category == "FailureModel" && m.keyword != "None") {
            failure = CreateFailureByKeyword(keyword);
            ASSERT_TRUE(failure);
            parameters = &failure->ParameterMap;
        } else {
            // Density, the reference and the two "None" models have no counterpart in the solver
            // and hold at most one row each.
            EXPECT_TRUE(m.params.size() <= 1);
            continue;
        }
        ++models;
        for (const tagSTRUCTPtr& p : m.params)
            EXPECT_TRUE(parameters->count(p->keyword.toStdString())) << p->keyword.toStdString();
    }
    // Nine strength models, eight equations of state and five failure models, not counting "None".
    // The total keeps the loop from passing on a definition that lost entries.
    EXPECT_EQ(models, 22);
}

// ------------------------------------------------------- the input file
TEST(MaterialElement, WritesTheFourChildrenInTheJobsUnits)
{
    XML set;
    set.addMaterial(LibraryRecord("iron", "Pmin"));
    // Only the fields the writer needs are filled in. The model keywords and the time exponent
    // stay empty, which shows that the type comes from the first term of each list and that an
    // empty exponent counts as 0.
    auto rigid = CMaterialPtr::create();
    rigid->Name = rigid->ListName = "wall";
    rigid->DensityValue = "7.85";
    rigid->DensityM = "1";
    rigid->DensityL = "-3";
    rigid->DensityUTM = "3";
    rigid->StrengthTerms << Row("Rigid", {});
    rigid->EOSTerms << Row("None", {});
    rigid->FailureTerms << Row("None", {});
    set.addMaterial(rigid);

    const int kgms[3] = {0, 0, 0};
    LathwerkXmlElement iron("Material");
    ASSERT_TRUE(set.writeTolvaMaterial(&iron, kgms, "iron"));
    // In kg-m-s Young's 2e5 MPa becomes 2e11 and pmin's -10 MPa becomes -1e7, while the empty
    // Poisson is written as 0. The writer adds no name attribute, so a caller that needs one sets
    // it.
    EXPECT_EQ(iron.toString(),
              "<Material>\n"
              "  <ReferenceDensity value=\"7850\"/>\n"
              "  <StrengthModel type=\"IsoElastic\" Young=\"200000000000\" Poisson=\"0\"/>\n"
              "  <EquationOfState type=\"None\"/>\n"
              "  <FailureModel type=\"Pmin\" pmin=\"-10000000\"/>\n"
              "</Material>\n");
    const int mgmmms[3] = {6, 3, 3};
    LathwerkXmlElement wall("Material");
    ASSERT_TRUE(set.writeTolvaMaterial(&wall, mgmmms, "wall"));
    ASSERT_EQ(wall.nestedElementCount(), 4);
    EXPECT_EQ(Attr(wall.nestedElement(0), "value"), "7.85");
    // The type is the one attribute here, because Rigid has no parameter rows.
    EXPECT_EQ(wall.nestedElement(1)->attributeCount(), 1);
    EXPECT_EQ(Attr(wall.nestedElement(1), "type"), "Rigid");
    EXPECT_EQ(set.getDensityFromName("wall", kgms), 7850.0);

    // A name the set no longer holds writes nothing.
    LathwerkXmlElement gone("Material");
    set.deleteMaterial("wall");
    EXPECT_FALSE(set.writeTolvaMaterial(&gone, kgms, "wall"));
    EXPECT_EQ(gone.nestedElementCount(), 0);
    // An unknown name gives density 0 and no error, so callers cannot tell it from a real zero by
    // the number alone.
    EXPECT_EQ(set.getDensityFromName("wall", kgms), 0.0);

    // Only checked records go into the one element.
    LathwerkXmlElement checked("Material");
    set.writeTolvaMaterials(&checked, kgms);
    EXPECT_EQ(checked.nestedElementCount(), 0);
    // 2 is Qt::Checked. The call before this one wrote nothing because the record was still
    // unchecked.
    set.GetMaterial("iron")->CheckState = 2;
    set.writeTolvaMaterials(&checked, kgms);
    EXPECT_EQ(checked.nestedElementCount(), 4);
}

namespace {
// The example input with its Material element replaced by one the set writes.
QString WriteExampleWith(const QString& folder, const QString& job, const QList<LathwerkXmlElement*>& materials)
{
    auto root = LathwerkXmlParser::parseFile(ORVANTIDE_SOURCE_DIR "/examples/steel-impact/steel_impact.xmp");
    EXPECT_TRUE(root);
    if (!root)
        return {};
    // Builds a new tree in the order of the example instead of editing the old one. Every other
    // element is carried over through its text.
    auto rebuilt = std::make_unique<LathwerkXmlElement>(root->name());
    for (int i = 0; i < root->nestedElementCount(); ++i) {
        LathwerkXmlElement* e = root->nestedElement(i);
        if (e->name() == "Material") {
            for (LathwerkXmlElement* m : materials) {
                // The new tree takes ownership of its children, while the callers keep theirs, so
                // each material goes in as a copy made by printing and parsing it.
                auto copy = LathwerkXmlParser::parseData(m->toString().toUtf8());
                rebuilt->addNestedElement(std::move(copy));
            }
            continue;
        }
        rebuilt->addNestedElement(LathwerkXmlParser::parseData(e->toString().toUtf8()));
    }
    const QString path = folder + "/" + job + ".xmp";
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Text));
    // Declared after the file, so on return the stream is destroyed first and flushes its text
    // before the file closes. The path is then ready for another program to open.
    QTextStream out(&f);
    out.setCodec("UTF-8");
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    rebuilt->print(out);
    return path;
}

// Runs the checker and then a short solver run on the same input. Both work in the test's folder,
// so relative paths resolve there and the files go when the temporary folder is removed.
void ExpectCheckedAndRun(const QString& folder, const QString& path)
{
    const QString bin = QCoreApplication::applicationDirPath();
    QProcess checker;
    checker.setWorkingDirectory(folder);
    checker.start(bin + "/Scrutel", {path});
    // The limit is in milliseconds, five minutes. A checker that does not finish ends this helper
    // before the solver starts, whereas a non-zero exit code is recorded and the solver still
    // runs.
    ASSERT_TRUE(checker.waitForFinished(300000));
    EXPECT_EQ(checker.exitCode(), 0) << checker.readAll().toStdString();
    QProcess solver;
    solver.setWorkingDirectory(folder);
    solver.start(bin + "/tolvapp", {path, "-nsteps", "3"});
    ASSERT_TRUE(solver.waitForFinished(300000));
    // Checked before the exit code, which means nothing after a crash.
    EXPECT_EQ(solver.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(solver.exitCode(), 0) << solver.readAllStandardOutput().right(2000).toStdString()
                                    << solver.readAllStandardError().toStdString();
}

// A relative tolerance, because values pass through decimal text and powers of ten. For 2e11 it
// allows 0.2. An expected value of 0 would allow no difference at all.
void ExpectNear(double value, double expected) { EXPECT_NEAR(value, expected, 1e-12 * std::fabs(expected)); }
} // namespace

TEST(MaterialElement, EditorSteelPassesTheCheckerRunsAndReadsBack)
{
    NewBuildXML& def = Delivered();
    XML set;
    set.addMaterial(Steel(def));
    const int kgms[3] = {0, 0, 0};
    LathwerkXmlElement steel("Material");
    // The name is set here because the writer fills in the children and leaves the name to its
    // caller.
    steel.setAttribute("name", "steel");
    ASSERT_TRUE(set.writeTolvaMaterial(&steel, kgms, "steel"));

    QTemporaryDir dir;
    const QString path = WriteExampleWith(dir.path(), "steel", {&steel});
    CParseXMP parser;
    parser.setFile(path.toStdString());
    ASSERT_TRUE(parser.parse());
    ASSERT_EQ(parser.Materials.size(), 1u);
    const CParseXMP::MaterialProp& m = parser.Materials[0];
    EXPECT_EQ(m.StrengthModel, "JohnsonCook");
    EXPECT_EQ(m.EquationOfState, "Gruneisen");
    ExpectNear(m.ReferenceDensity, 7850);
    // From the definition's units to kg-m-s: 2.0e5 MPa is 2e11, and the sound speed below, 4.569
    // mm/us, is 4569. SpecHeat stays at 477 because its factor is 1.
    ExpectNear(m.StrengthParameters.at("Young"), 2e11);
    ExpectNear(m.StrengthParameters.at("Yield0"), 7.92e8);
    ExpectNear(m.StrengthParameters.at("B"), 5.1e8);
    ExpectNear(m.StrengthParameters.at("SpecHeat"), 477);
    ExpectNear(m.EOSParameters.at("C0"), 4569);
    ExpectCheckedAndRun(dir.path(), path);

    // Read back through the definition by the document's loader.
    const QByteArray savedRoot = qgetenv("ORVANTIDE_ROOT");
    QTemporaryDir root;
    // The loader is given a root of its own with the definition under bin, so the result does not
    // depend on an installed copy.
    QDir().mkpath(root.path() + "/bin");
    ASSERT_TRUE(QFile::copy(DELIVERED_DEFINITION, root.path() + "/bin/material_definition.def"));
    Document d;
    qputenv("ORVANTIDE_ROOT", root.path().toUtf8());
    pqUserPromptRecorder prompts;
    d.modal->createDefaultJob();
    auto header = LathwerkXmlParser::parseData("<R><Header><Unit mass=\"kg\" length=\"m\" time=\"s\"/></Header></R>");
    // The header must be loaded before the materials, because the loader converts values back with
    // the job's units. They must be the kg-m-s that the element was written in, or every value
    // would be scaled wrongly.
    d.modal->getCurrentHeader()->LoadHeader(header.get());
    int codes[3] = {-1, -1, -1};
    d.modal->getCurrentHeader()->GetTransParamete(codes);
    EXPECT_EQ(std::vector<int>(codes, codes + 3), std::vector<int>({0, 0, 0}));
    LathwerkXmlElement set2("AnalysisSet");
    set2.addNestedElement(LathwerkXmlParser::parseData(steel.toString().toUtf8()));
    d.modal->LoadMaterial(&set2);
    qputenv("ORVANTIDE_ROOT", savedRoot);
    // Loading must raise no message to the user, which would mean that a model or a row was not
    // recognised.
    EXPECT_TRUE(prompts.requests.empty());
    const CMaterialPtr back = d.modal->GetCurrentXml()->GetMaterial("steel");
    ASSERT_TRUE(back);
    const CMaterialPtr original = set.GetMaterial("steel");
    EXPECT_EQ(back->DensityValue, "7.85");
    // Compares numbers at 12 digits, not the text, because "2.0e5" may come back as "200000".
    // Keywords and row order still have to match, including the model's own row, whose empty value
    // counts as 0.
    const auto values = [](const TermList& t) {
        QStringList out;
        for (const tagSTRUCTPtr& r : t)
            out << r->keyword + "=" + QString::number(r->value.toDouble(), 'g', 12);
        return out;
    };
    EXPECT_EQ(values(back->StrengthTerms), values(original->StrengthTerms));
    EXPECT_EQ(values(back->EOSTerms), values(original->EOSTerms));
    EXPECT_EQ(values(back->FailureTerms), values(original->FailureTerms));
}

TEST(MaterialElement, OtherDeliveredModelsPassTheCheckerAndRun)
{
    // Three materials of other models, in a mg-mm-ms job's numbers turned
    // back into kg-m-s by the definition's exponents: the block takes the first.
    NewBuildXML& def = Delivered();
    XML set;
    set.addMaterial(FromDefinition(def, "aluminium", "2.7", "IsoHarden",
                                   {{"Young", "7e4"}, {"Poisson", "0.33"}, {"Yield0", "300"}, {"TangMod", "500"},
                                    {"MaxVolFactor", "10"}, {"MinVolFactor", "0.1"}},
                                   "Polynomial",
                                   {{"c0", "0"}, {"c1", "7.6e4"}, {"c2", "0"}, {"c3", "0"}, {"c4", "0"},
                                    {"c5", "0"}, {"c6", "0"}, {"E0", "0"}},
                                   "PlaStrain", {{"epmax", "0.8"}}));
    set.addMaterial(FromDefinition(def, "copper", "8.96", "ElaPlastic",
                                   {{"Young", "1.2e5"}, {"Poisson", "0.34"}, {"Yield0", "90"},
                                    {"MaxVolFactor", "10"}, {"MinVolFactor", "0.1"}},
                                   "None", {}, "Pmin", {{"pmin", "-500"}}));
    set.addMaterial(FromDefinition(def, "wall", "7.85", "Rigid", {}, "None", {}, "None", {}));
    const int kgms[3] = {0, 0, 0};
    QList<LathwerkXmlElement*> elements;
    // Owns the elements while the list beside it holds plain pointers. Growth of the vector moves
    // the owners but not the elements, so the pointers stay valid until the file is written.
    std::vector<std::unique_ptr<LathwerkXmlElement>> owned;
    for (const QString& name : set.materialList()) {
        owned.push_back(std::make_unique<LathwerkXmlElement>("Material"));
        // The rest of the example is carried over unchanged, so the first material goes out under
        // the name steel, as in the test above. The record keeps its own name, which the lookup on
        // the next line needs.
        owned.back()->setAttribute("name", name == "aluminium" ? QString("steel") : name);
        ASSERT_TRUE(set.writeTolvaMaterial(owned.back().get(), kgms, name));
        elements << owned.back().get();
    }
    QTemporaryDir dir;
    const QString path = WriteExampleWith(dir.path(), "others", elements);
    CParseXMP parser;
    parser.setFile(path.toStdString());
    ASSERT_TRUE(parser.parse());
    ASSERT_EQ(parser.Materials.size(), 3u);
    // Materials keep the set's order, so index 0 is the aluminium and 1 the copper. 500 MPa
    // becomes 5e8, 7.6e4 MPa becomes 7.6e10 and 8.96 g/cm^3 becomes 8960.
    ExpectNear(parser.Materials[0].StrengthParameters.at("TangMod"), 5e8);
    ExpectNear(parser.Materials[0].EOSParameters.at("c1"), 7.6e10);
    ExpectNear(parser.Materials[1].ReferenceDensity, 8960);
    ExpectCheckedAndRun(dir.path(), path);
}
