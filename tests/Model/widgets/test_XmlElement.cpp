// The workbench's XML element tree, its parser and the XML utilities.
#include "LathwerkXmlElement.h"
#include "pqXMLUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>

namespace {
// The tree does not hold the declaration and print writes elements only, so it is put in front
// wherever whole files are compared.
const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    // ASSERT macros need a function returning void, so this is an EXPECT; a file that fails to
    // open is reported and then read as empty.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

QString Sample() { return QStringLiteral(ORVANTIDE_SOURCE_DIR "/tests/Model/data/sample.xml"); }
} // namespace

TEST(XmlElement, SampleFileParsesAndPrintsBackByteForByte)
{
    QString error;
    auto root = LathwerkXmlParser::parseFile(Sample(), &error);
    ASSERT_TRUE(root) << error.toStdString();
    EXPECT_EQ(root->name(), "Orvantide");

    const LathwerkXmlElement* header = root->findNestedElementByName("Header");
    ASSERT_TRUE(header);
    EXPECT_EQ(header->attribute("name").value(), "Plate & rod <test>");
    // XML parsers turn a raw line break or tab in an attribute into a space, so these come from
    // character references. The printer must write them as references again for the byte
    // comparison to hold.
    EXPECT_EQ(header->attribute("description").value(), "first line\nsecond line\ttabbed");
    EXPECT_EQ(header->attribute("quote").value(), "say \"hi\"");
    const LathwerkXmlElement* note =
        root->findNestedElementByName("Component")->findNestedElementByName("Body")->findNestedElementByName("Note");
    ASSERT_TRUE(note);
    EXPECT_EQ(note->text(), QString::fromUtf8("Düse & Kegel <45°>"));

    // Printed through a UTF-8 file stream, as a writer would.
    QTemporaryDir dir;
    const QString out = dir.filePath("out.xml");
    {
        // At the end of this block the stream is destroyed before the file, which flushes the text
        // and then closes the file. Without the block, ReadAll could see an incomplete file.
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QTextStream stream(&f);
        stream << kDeclaration;
        root->print(stream);
    }
    EXPECT_EQ(ReadAll(out), ReadAll(Sample()));
    // toString gives the same layout as print but as a QString, so it is encoded to UTF-8 before
    // comparing bytes.
    EXPECT_EQ(kDeclaration + root->toString().toUtf8(), ReadAll(Sample()));
}

TEST(XmlElement, AttributesKeepOrderAndTellAbsentFromEmpty)
{
    LathwerkXmlElement e("Body");
    e.setAttribute("name", "b");
    e.setAttribute("type", "Block");
    e.setAttribute("empty", "");
    // The old slot is reused, so "name" stays at index 0 and the count stays 3.
    e.setAttribute("name", "renamed"); // replaced in place
    ASSERT_EQ(e.attributeCount(), 3);
    EXPECT_EQ(e.attributeName(0), "name");
    EXPECT_EQ(e.attributeValue(0), "renamed");
    EXPECT_EQ(e.attributeName(2), "empty");
    EXPECT_EQ(e.attribute("missing"), std::nullopt);
    // Stops the test here if the attribute is absent, as the next line dereferences the optional.
    ASSERT_TRUE(e.attribute("empty").has_value());
    EXPECT_TRUE(e.attribute("empty")->isEmpty());
    EXPECT_EQ(e.toString(), "<Body name=\"renamed\" type=\"Block\" empty=\"\"/>\n");

    // The same holds after a parse.
    auto parsed = LathwerkXmlParser::parseData("<any a=\"\"/>");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->name(), "any");
    EXPECT_TRUE(parsed->attribute("a").has_value());
    EXPECT_FALSE(parsed->attribute("b").has_value());
}

TEST(XmlElement, PrinterLayout)
{
    LathwerkXmlElement root("Root");
    LathwerkXmlElement* a = root.addNestedElement("A");
    a->setText("  a & b  ");
    a->setAttribute("k", "x>y");
    // Both forms of addNestedElement return the new child, so C is added under B and not under
    // root.
    root.addNestedElement(std::make_unique<LathwerkXmlElement>("B"))->addNestedElement("C");
    LathwerkXmlElement* blank = root.addNestedElement("D");
    // Text made only of white space counts as none, so D closes itself, while the blanks around "a
    // & b" are kept.
    blank->setText(" \n\t ");
    EXPECT_EQ(root.toString(), "<Root>\n"
                               "  <A k=\"x&gt;y\">  a &amp; b  </A>\n"
                               "  <B>\n"
                               "    <C/>\n"
                               "  </B>\n"
                               "  <D/>\n"
                               "</Root>\n");
    EXPECT_EQ(root.nestedElementCount(), 3);
    // Valid indexes run from 0 to 2; one past the end and -1 both give null.
    EXPECT_EQ(root.nestedElement(3), nullptr);
    EXPECT_EQ(root.nestedElement(-1), nullptr);
}

TEST(XmlElement, CommentsInstructionsAndDtdAreSkipped)
{
    QString error;
    auto root = LathwerkXmlParser::parseData("<?xml version=\"1.0\"?>\n<!DOCTYPE job>\n<!-- c -->\n"
                                             "<job><?pi x?><!-- inner --><a/>\n</job>\n",
                                             &error);
    ASSERT_TRUE(root) << error.toStdString();
    EXPECT_EQ(root->name(), "job");
    EXPECT_EQ(root->nestedElementCount(), 1);
    // The line break after the a element is not kept as text of job.
    EXPECT_TRUE(root->text().isEmpty());
}

TEST(XmlElement, BadInputGivesNoRootAndNamesTheLine)
{
    struct Case
    {
        const char* what;
        QByteArray data;
        const char* line;
    };
    const Case cases[] = {
        {"truncated", "<?xml version=\"1.0\"?>\n<job>\n  <a x=\"1\">\n", "line 4"},
        {"empty", "", "line 1"},
        {"not XML", "hello world\n", "line 1"},
        {"mismatched tags", "<a>\n<b></a>\n", "line 2"},
        {"two roots", "<a/>\n<b/>\n", "line 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new string for each case, so a message left by an earlier one cannot satisfy the
        // check.
        QString error;
        EXPECT_EQ(LathwerkXmlParser::parseData(c.data, &error), nullptr);
        EXPECT_TRUE(error.contains(c.line)) << error.toStdString();
    }
    QString error;
    EXPECT_EQ(LathwerkXmlParser::parseFile("/nonexistent/job.xmp", &error), nullptr);
    // A file that cannot be opened has no line to report, so the message names the path.
    EXPECT_TRUE(error.contains("/nonexistent/job.xmp")) << error.toStdString();

    // A truncated copy of the sample file.
    QTemporaryDir dir;
    const QString cut = dir.filePath("cut.xml");
    QFile f(cut);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(ReadAll(Sample()).left(200));
    // Closing writes out the buffered bytes before the parser opens the same path.
    f.close();
    EXPECT_EQ(LathwerkXmlParser::parseFile(cut, &error), nullptr);
    EXPECT_TRUE(error.contains("line")) << error.toStdString();
}

TEST(XmlUtil, FindNestedElementByNameSeesDirectChildrenOnly)
{
    LathwerkXmlElement root("Root");
    // This deeper Body comes first in document order, so a recursive search would return it
    // instead of second.
    root.addNestedElement("Component")->addNestedElement("Body");
    LathwerkXmlElement* second = root.addNestedElement("Body");
    EXPECT_EQ(pqXMLUtil::FindNestedElementByName(&root, "Body"), second);
    EXPECT_EQ(pqXMLUtil::FindNestedElementByName(&root, "body"), nullptr);
    EXPECT_EQ(pqXMLUtil::FindNestedElementByName(second, "Body"), nullptr);
    EXPECT_EQ(pqXMLUtil::FindNestedElementByName(nullptr, "Body"), nullptr);
    // The cast passes a null C string as the name, which finds nothing, just as a null element
    // does above.
    EXPECT_EQ(pqXMLUtil::FindNestedElementByName(&root, static_cast<const char*>(nullptr)), nullptr);
}

TEST(XmlUtil, IntListsAndText)
{
    EXPECT_EQ(pqXMLUtil::GetStringFromIntList({1, 2, 3}), "1.2.3");
    // An empty or unreadable part becomes 0 and is not dropped, so the later numbers keep their
    // positions: two dots always give three entries.
    EXPECT_EQ(pqXMLUtil::GetIntListFromString("1..3"), QList<int>({1, 0, 3}));
    EXPECT_EQ(pqXMLUtil::GetIntListFromString("7.x.-2"), QList<int>({7, 0, -2}));
    EXPECT_TRUE(pqXMLUtil::GetIntListFromString(nullptr).isEmpty());
}

TEST(XmlUtil, DirectoryOfStartsAtTheRoot)
{
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkdir("bin"));
    // The environment belongs to the whole process, so the earlier value is kept here and put back
    // at the end for the tests that follow.
    const QByteArray saved = qgetenv("ORVANTIDE_ROOT");
    qputenv("ORVANTIDE_ROOT", root.path().toLocal8Bit());
    EXPECT_EQ(pqXMLUtil::directoryOf("bin").absolutePath(), QDir(root.path()).absoluteFilePath("bin"));
    // A missing folder falls back to the root itself, and the next check makes sure that asking
    // did not create it.
    EXPECT_EQ(pqXMLUtil::directoryOf("no-such-folder").absolutePath(), QDir(root.path()).absolutePath());
    EXPECT_FALSE(QDir(root.path()).exists("no-such-folder"));
    qunsetenv("ORVANTIDE_ROOT");
    // Without the variable, the search starts one level above the folder of the running program.
    QDir above(QCoreApplication::applicationDirPath());
    above.cdUp();
    EXPECT_EQ(pqXMLUtil::directoryOf("no-such-folder").absolutePath(), above.absolutePath());
    if (!saved.isEmpty())
        qputenv("ORVANTIDE_ROOT", saved);
}
