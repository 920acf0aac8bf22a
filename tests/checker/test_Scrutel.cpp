// The checker class on small specification and input pairs written by the
// tests: the number test, the specification grammar and the checking rules.

#include "CheckerTestUtil.h"

#include <functional>
#include <locale>

using checkertest::Check;
using checkertest::Outcome;
using checkertest::ScratchFolder;
using checkertest::WriteFile;

// isNumber is static, so the table runs without a checker object, a file or a stream. The cases
// fix where a mark may stand: a sign at the start or right after the exponent letter, one point,
// and that before the exponent. So "+.5" and "1E+5" pass, while ".", "e", "1.5.e2" and "1e+-5"
// fail. A blank in front is accepted, one between digits is not.
TEST(ScrutelNumber, PassAndFailList)
{
    // The solver's reader takes numbers by the same rule (its table through
    // both programs: test_NumberRule.cpp).
    const struct {
        const char* text;
        bool number;
    } cases[] = {
        {"", false},       {"12", true},      {"-1.5e-3", true}, {"+.5", true},     {"1E+5", true},
        {"1.5e2.5", false}, {"e", false},     {".", false},      {"1-2", false},    {"1e5e3", false},
        {"1..2", false},   {"1.5.e2", false}, {"1.2.3e4", false}, {"0x10", false},  {"1 2", false},
        {" 1", true},      {"1e+-5", false},  {"++1", false},    {"1E5e", false},   {"inf", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CScrutel::isNumber(c.text), c.number);
    }
}

namespace {

// Reads a specification whose second line is <E + attributes + />.
struct Grammar
{
    bool ok;
    std::string out;
    // Filled only after a successful parse. After a failed one it keeps its default-constructed
    // state, so look at ok before reading it.
    CScrutel::ElementSpec element;
};

Grammar ReadGrammar(const checkertest::fs::path& folder, const std::string& attributes)
{
    WriteFile(folder / "Specification.xml", "<R spec=\"REQUIRED\">\n<E " + attributes + "/>\n</R>\n");
    std::ostringstream out, err;
    // The input name need not exist: parseSpecification runs alone here, and the specification is
    // looked for in the folder given first.
    CScrutel checker(QString::fromStdString(folder.string()), "unused.xmp");
    checker.setStreams(out, err);
    Grammar g;
    g.ok = checker.parseSpecification();
    g.out = out.str();
    // The table is in pre-order, so the root R is at 0 and its first child E at 1. The element is
    // copied because the checker and its table end with this function.
    if (g.ok)
        g.element = checker.elementTable().at(1);
    return g;
}

} // namespace

// A row either names the message of a failing parse or has an empty message and a function that
// inspects the record. Fields are split at commas and their outer blanks dropped, so " REQUIRED ,
// STRING " reads like "REQUIRED,STRING". Keywords depend on case: "required" is refused.
TEST(ScrutelSpecification, GrammarEdgeCases)
{
    using Spec = CScrutel::ElementSpec;
    const auto values = [](std::vector<std::string> expected) {
        // The capture is by value because the returned function is kept in the table and called in
        // the loop below, when the parameter of this call is gone.
        return [expected](const Spec& e) { EXPECT_EQ(e.allowedValues, expected); };
    };
    const struct {
        const char* attributes;
        const char* message;
        std::function<void(const Spec&)> verify;
    } cases[] = {
        {"spec=\"OPTIONAL\"", "",
         [](const Spec& e) {
             EXPECT_EQ(e.occurrence, CScrutel::OPTIONAL);
             EXPECT_EQ(e.contentType, CScrutel::NO_DATA);
             EXPECT_EQ(e.constraint, CScrutel::NONE);
         }},
        {"spec=\" REQUIRED , STRING \"", "",
         [](const Spec& e) {
             EXPECT_EQ(e.occurrence, CScrutel::REQUIRED);
             EXPECT_EQ(e.contentType, CScrutel::STRING);
         }},
        {"spec=\"required\"", "required keyword is illegal in line 2.\n", nullptr},
        {"spec=\"REQUIRED,TEXT\"", "TEXT keyword is illegal in line 2.\n", nullptr},
        {"spec=\"REQUIRED,DOUBLE,1:5:9\"", "1:5:9 keyword is illegal in line 2.\n", nullptr},
        {"spec=\"REQUIRED,DOUBLE,a:9\"", "a must be a number in line 2.\n", nullptr},
        {"spec=\"REQUIRED,DOUBLE,10:1\"", "",
         [](const Spec& e) {
             // A range is kept under LIST, the same constraint that a list of values gets. The
             // bounds stay in the order written: 10:1 gives lower 10 and upper 1 and is not
             // refused.
             EXPECT_EQ(e.constraint, CScrutel::LIST);
             EXPECT_EQ(e.lowerBound, 10.0);
             EXPECT_EQ(e.upperBound, 1.0);
         }},
        {"spec=\"REQUIRED,DOUBLE,positive\"", "", [](const Spec& e) { EXPECT_EQ(e.constraint, CScrutel::POSITIVE); }},
        {"spec=\"REQUIRED,DOUBLE,negative\"", "", [](const Spec& e) { EXPECT_EQ(e.constraint, CScrutel::NEGATIVE); }},
        {"spec=\"REQUIRED,STRING,a| |b\"", "", values({"a", "b"})},
        {"spec=\"REQUIRED,BOOLEAN,abc\"", "",
         [](const Spec& e) {
             // A third field after BOOLEAN is accepted without a message and sets LIST, but its
             // text does not reach allowedValues.
             EXPECT_EQ(e.constraint, CScrutel::LIST);
             EXPECT_TRUE(e.allowedValues.empty());
         }},
        {"", "The attribute 'spec' is required in line 2.\n", nullptr},
        {"spec=\"OPTIONAL\" x=\"a,REQUIRED\"", "The value of attribute 'x' is incorrect in line 2.\n", nullptr},
        {"spec=\"OPTIONAL\" x=\"a,REQUIRED,NO_DATA\"", "NO_DATA keyword is illegal in line 2.\n", nullptr},
        {"spec=\"OPTIONAL\" x=\"a,SOMETIMES,STRING\"", "SOMETIMES keyword is illegal in line 2.\n", nullptr},
        {"spec=\"OPTIONAL\" x=\"a,OPTIONAL,DOUBLE,2:x\"", "x must be a number in line 2.\n", nullptr},
        {"spec=\"OPTIONAL\" x=\"a,OPTIONAL,DOUBLE,,A|B\"", "",
         [](const Spec& e) {
             // The empty fourth field skips the bounds. The fifth holds type keys only behind the
             // prefix "t:", so "A|B" without it adds none.
             ASSERT_EQ(e.attributes.size(), 1u);
             EXPECT_TRUE(e.attributes[0].typeKeys.empty());
         }},
        {"spec=\"OPTIONAL\" x=\"a , REQUIRED_MULTIPLE , INTEGER , -1:2.5 , t: A | |B : C\" y=\"a,OPTIONAL,STRING\"", "",
         [](const Spec& e) {
             // The first value is taken apart as name, occurrence, content type, bounds and type
             // keys. In "t: A | |B : C" the blank piece is skipped and the text from the second
             // colon on is left out, which leaves A and B.
             ASSERT_EQ(e.attributes.size(), 2u);
             const CScrutel::AttributeSpec& a = e.attributes[0];
             EXPECT_EQ(a.name, "a");
             EXPECT_TRUE(a.required);
             EXPECT_TRUE(a.multiple);
             EXPECT_EQ(a.contentType, CScrutel::NUMBER);
             EXPECT_EQ(a.lowerBound, -1.0);
             EXPECT_EQ(a.upperBound, 2.5);
             EXPECT_EQ(a.typeKeys, (std::vector<std::string>{"A", "B"}));
             // The name comes from the first field of the value, not from the XML attribute that
             // carries it. Hence x and y can both describe an attribute "a", as the rule cases
             // need to give one name a different record for each type.
             EXPECT_EQ(e.attributes[1].name, "a");
             EXPECT_FALSE(e.attributes[1].required);
         }},
    };
    const auto folder = ScratchFolder();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        // The cases share one folder; ReadGrammar writes Specification.xml anew each time,
        // replacing the text of the case before.
        const Grammar g = ReadGrammar(folder, c.attributes);
        EXPECT_EQ(g.out, c.message);
        EXPECT_EQ(g.ok, *c.message == '\0');
        if (g.ok && c.verify)
            c.verify(g.element);
    }
}

// Both keywords end in the one content type NUMBER, so the specification's INTEGER does not ask
// for a whole number. The rule cases rely on this when n='2.5' passes under INTEGER,1:10.
TEST(ScrutelSpecification, IntegerAndDoubleGiveEqualRecords)
{
    const auto folder = ScratchFolder();
    const Grammar a = ReadGrammar(folder, "spec=\"REQUIRED,INTEGER,1:10\" v=\"v,OPTIONAL,INTEGER,1:10\"");
    const Grammar b = ReadGrammar(folder, "spec=\"REQUIRED,DOUBLE,1:10\" v=\"v,OPTIONAL,DOUBLE,1:10\"");
    // Fatal on purpose of the lines below: after a failed parse the attributes are empty, and
    // attributes[0] would read past the end.
    ASSERT_TRUE(a.ok && b.ok);
    for (const Grammar* g : {&a, &b}) {
        EXPECT_EQ(g->element.contentType, CScrutel::NUMBER);
        EXPECT_EQ(g->element.constraint, CScrutel::LIST);
    }
    EXPECT_EQ(a.element.lowerBound, b.element.lowerBound);
    EXPECT_EQ(a.element.upperBound, b.element.upperBound);
    EXPECT_EQ(a.element.attributes[0].contentType, b.element.attributes[0].contentType);
    EXPECT_EQ(a.element.attributes[0].lowerBound, b.element.attributes[0].lowerBound);
    EXPECT_EQ(a.element.attributes[0].upperBound, b.element.attributes[0].upperBound);
}

// Pre-order numbers the elements R 0, A 1, A1 2, B 3. The children of R are therefore 1 and 3: the
// index between them belongs to the subtree of A.
TEST(ScrutelSpecification, TableIsPreOrderWithChildren)
{
    const auto folder = ScratchFolder();
    WriteFile(folder / "Specification.xml",
              "<R spec=\"REQUIRED\"><A spec=\"OPTIONAL\"><A1 spec=\"OPTIONAL\"/></A><B spec=\"OPTIONAL\"/></R>");
    std::ostringstream out, err;
    CScrutel checker(QString::fromStdString(folder.string()), "unused.xmp");
    checker.setStreams(out, err);
    ASSERT_TRUE(checker.parseSpecification());
    const auto& table = checker.elementTable();
    ASSERT_EQ(table.size(), 4u);
    EXPECT_EQ(table.at(0).children, (std::vector<unsigned>{1, 3}));
    EXPECT_EQ(table.at(1).children, (std::vector<unsigned>{2}));
    EXPECT_EQ(table.at(2).name, "A1");
    // One counter for each child, in the order of children, and zero until an input is checked.
    EXPECT_EQ(table.at(0).childCounts, (std::vector<unsigned>{0, 0}));
}

// The two halves depend on their order. ScratchFolder hands out an empty folder, so the first
// checker finds no specification; the call of Check further down then writes one. The input exists
// from the start, which leaves the specification as the only file that can fail to open.
TEST(ScrutelSpecification, UnreadableOrMalformedFile)
{
    const auto folder = ScratchFolder();
    WriteFile(folder / "input.xmp", "<R/>");
    std::ostringstream out, err;
    CScrutel missing(QString::fromStdString(folder.string()), (folder / "input.xmp").string());
    missing.setStreams(out, err);
    EXPECT_FALSE(missing.check());
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), "Error: Cannot open the specification file.\n");

    const Outcome malformed = Check(folder, "<R spec=\"REQUIRED\">\n<A spec=\"OPTIONAL\">\n</R>\n", "<R/>");
    EXPECT_FALSE(malformed.ok);
    EXPECT_EQ(malformed.out, "The specification file has error in line 3.\n");
}

namespace {

// One specification for the rule cases.
const char* const RuleSpecification = R"(<R spec="REQUIRED" type="type,OPTIONAL,STRING">
  <One spec="REQUIRED"/>
  <Opt spec="OPTIONAL"/>
  <Many spec="OPTIONAL_MULTIPLE" n="n,OPTIONAL,INTEGER,1:10" p="p,OPTIONAL,DOUBLE,positive"
        q="q,OPTIONAL,DOUBLE,negative" b="b,OPTIONAL,BOOLEAN" l="l,OPTIONAL_MULTIPLE,DOUBLE"
        s="s,OPTIONAL,STRING,x|y" w="w,OPTIONAL,DOUBLE,0.5:1e6" z="z,OPTIONAL,DOUBLE,100:200"/>
  <Req spec="OPTIONAL_MULTIPLE" r="r,REQUIRED,STRING" o="o,OPTIONAL,STRING"/>
  <Num spec="OPTIONAL_MULTIPLE,DOUBLE,12:12"/>
  <Flag spec="OPTIONAL_MULTIPLE,BOOLEAN"/>
  <Word spec="OPTIONAL_MULTIPLE,STRING,red|green"/>
  <Typed spec="OPTIONAL_MULTIPLE" type="type,OPTIONAL,STRING" k="k,REQUIRED,DOUBLE,,t:A" k2="k,OPTIONAL,STRING,,t:B"/>
  <Outer spec="OPTIONAL_MULTIPLE" type="type,OPTIONAL,STRING">
    <Inner spec="OPTIONAL_MULTIPLE" k="k,OPTIONAL,DOUBLE,,t:A"/>
  </Outer>
  <Loose spec="OPTIONAL_MULTIPLE" k="k,OPTIONAL,DOUBLE,,t:A"/>
  <Group spec="OPTIONAL_MULTIPLE">
    <Must spec="REQUIRED"/>
  </Group>
</R>
)";

} // namespace

// The type attribute read last stays in force beyond its element: Outer type='A' lets Inner and
// even a later Loose carry k, until a type='B' takes it away. Child counts, by contrast, start
// afresh for each parent, so a second Group without Must fails although the first had one.
TEST(ScrutelRules, EdgeCases)
{
    // The input is "<R>", "<One/>", then the body from line 3, then "</R>".
    const struct {
        const char* body;
        // Without its line end, which the loop adds. Checking stops at the first fault, so a row
        // with two faults names one message.
        const char* message;
    } cases[] = {
        {"", ""},
        {"<Many n='5'/><Opt/><Many/><Many p='0' q='0'/>", ""},
        {"<Opt/>\n<Opt/>", "The number of element 'Opt' is incorrect in line 5."},
        {"<One/>\n", "The number of element 'One' is incorrect in line 5."},
        {"<Nope x=''/>", "The element 'Nope' is an extra parameter in line 3."},
        // Blanks around a number are allowed, as the solver's reader allows them.
        {"<Many n=' 5'/>", ""},
        {"<Many n='5 5'/>", "The attribute 'n' value must be a number in line 3."},
        {"<Many n='2.5'/>", ""},
        {"<Many n='10'/>", ""},
        {"<Many n='10.5'/>", "The attribute 'n' value must be between 1 and 10 in line 3."},
        {"<Many w='0.4'/>", "The attribute 'w' value must be between 0.5 and 1e+06 in line 3."},
        {"<Many z='1.5e2.5'/>", "The attribute 'z' value must be a number in line 3."},
        {"<Many p='-1'/>", "The attribute 'p' value must be positive in line 3."},
        {"<Many q='1'/>", "The attribute 'q' value must be negtive in line 3."},
        {"<Many b='1'/><Many b='0'/>", ""},
        {"<Many b='true'/>", "The attribute 'b' value must be boolean in line 3."},
        {"<Many b='01'/>", "The attribute 'b' value must be boolean in line 3."},
        {"<Many l='1||2'/><Many l='|'/>", ""},
        {"<Many l='1|x'/>", "The attribute 'l' value must be a number in line 3."},
        {"<Many s='y'/>", ""},
        {"<Many s='z'/>", "The attribute 's' value is out of range in line 3."},
        {"<Many n=''/>", "The attribute 'n' must have value in line 3."},
        {"<Many m='1'/>", "m is an extra attribute in line 3."},
        {"<Req/>", "The attribute 'r' is required in line 3."},
        {"<Req o='a' r=''/>", "The attribute 'r' must have value in line 3."},
        {"<Num>1<!-- a comment -->2</Num>", ""},
        {"<Num>\n  12\n</Num>", ""},
        {"<Num>1<!-- a comment -->3</Num>", "The content of element 'Num' value must be between 12 and 12 in line 3."},
        {"<Num>x</Num>", "The content of element 'Num' must be a number in line 3."},
        {"<Num/>", "The element 'Num' must have content in line 3."},
        {"<Flag>true</Flag>", "The content of element 'Flag' must be boolean in line 3."},
        {"<Word>blue</Word>", "The content of element 'Word' is out of range in line 3."},
        {"<Word><![CDATA[gr]]>een</Word>", ""},
        {"<Opt>\n\t \n</Opt>", ""},
        {"<Opt>text</Opt>", "The element 'Opt' can't have content in line 3."},
        {"<Typed type='A' k='1'/>", ""},
        {"<Typed type='A'/>", "The attribute 'k' is required in line 3."},
        {"<Typed type='B' k='word'/>", ""},
        {"<Typed type='C' k='1'/>", "k is an extra attribute in line 3."},
        {"<Outer type='A'><Inner k='1'/></Outer>", ""},
        {"<Outer type='B'><Inner k='1'/></Outer>", "k is an extra attribute in line 3."},
        {"<Outer type='A'/>\n<Loose k='1'/>", ""},
        {"<Outer type='A'/><Outer type='B'/>\n<Loose k='1'/>", "k is an extra attribute in line 4."},
        {"<Group><Must/></Group>\n<Group><Must/></Group>", ""},
        {"<Group><Must/></Group>\n<Group>\n</Group>", "The number of element 'Must' is incorrect in line 5."},
        {"<Many\n  n='0'\n/>", "The attribute 'n' value must be between 1 and 10 in line 5."},
        {"<Many n='0' b='2'/>\n<Nope/>", "The attribute 'n' value must be between 1 and 10 in line 3."},
    };
    const auto folder = ScratchFolder();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const Outcome o = Check(folder, RuleSpecification, std::string("<R>\n<One/>\n") + c.body + "\n</R>\n");
        const std::string expected = *c.message ? std::string(c.message) + "\n" : std::string();
        EXPECT_EQ(o.out, expected);
        EXPECT_EQ(o.ok, expected.empty());
        EXPECT_EQ(o.err, "");
    }
}

TEST(ScrutelRules, RootAndWellFormedness)
{
    const auto folder = ScratchFolder();
    const struct {
        const char* input;
        const char* message;
    } cases[] = {
        {"<X/>", "The element 'X' is an extra parameter in line 1."},
        {"<?xml version=\"1.0\"?>\n<R>\n<One/>\n", "The input file has error in line 4."},
        {"<R>\n<One/>\n<Nope/>\n<R>", "The input file has error in line 4."},
        {"", "The input file has error in line 1."},
        {"\x01\x02\xff\xfe junk", "The input file has error in line 1."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const Outcome o = Check(folder, RuleSpecification, c.input);
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(o.out, std::string(c.message) + "\n");
    }

    // A folder where the input should be.
    checkertest::fs::create_directories(folder / "dir.xmp");
    // The last call of Check left Specification.xml in the folder, so the specification opens and
    // only the input can fail.
    std::ostringstream out, err;
    CScrutel checker(QString::fromStdString(folder.string()), (folder / "dir.xmp").string());
    checker.setStreams(out, err);
    EXPECT_FALSE(checker.check());
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), "Error: Cannot open the input file.\n");
}

namespace {
struct CommaPoint : std::numpunct<char>
{
    char do_decimal_point() const override { return ','; }
};
} // namespace

TEST(ScrutelRules, BoundsPrintWithAPointWhateverTheLocale)
{
    // The locale object owns the facet and deletes it with its last copy. A stream takes the
    // global locale when it is constructed, so this must precede Check, which makes its streams
    // inside.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
    const auto folder = ScratchFolder();
    // 0.25 lies below the bound 0.5, which makes the checker print both bounds. A stream that
    // followed the global locale would write "0,5".
    const Outcome o = Check(folder, RuleSpecification, "<R>\n<One/>\n<Many w='0.25'/>\n</R>\n");
    // The global locale belongs to the whole process; put back here, it does not reach the tests
    // that run after this one.
    std::locale::global(previous);
    EXPECT_EQ(o.out, "The attribute 'w' value must be between 0.5 and 1e+06 in line 3.\n");
}
