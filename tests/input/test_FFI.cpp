/*
 * Drives FFI, a reader that splits a text file into lines and tokens, over small files written to
 * the temporary folder. A test writes its input, opens a reader on it and takes words, numbers and
 * keywords in file order, while CaptureStreams collects the messages. The reader keeps the current
 * line, its tokens, the number of tokens left and the line number between calls, so an expectation
 * depends on every read before it.
 */
#include "input/FFI.h"

#include "input/CaptureStreams.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// Opens the protected helpers for the tests.
class TestFFI : public FFI
{
public:
    using FFI::FFI;
    using FFI::IsNumber;
    using FFI::InvalidKeyWord;
};

// The file carries the name of the running test, so tests do not overwrite each other's input.
// Binary mode keeps "\r\n" as given, and the temporary stream closes at the end of its statement,
// before a reader opens the file.
std::string WriteInput(const std::string& text)
{
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    const std::string path = testing::TempDir() + "ffi_" + info->name() + ".txt";
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// The block that follows an error message and tells where the reader stood.
std::string Position(const std::string& path, int line)
{
    return "     File name   : " + path + "\n     Line number : " + std::to_string(line) + "\n\n";
}
}  // namespace

TEST(FFI, SplitsALineIntoTokensAndDropsComments)
{
    const std::string path = WriteInput("# heading\n\n% note\nYOUNG = 2.1e11 , 0.3 ; # elastic\r\nnext\n");
    FFI in(path.c_str());
    EXPECT_STREQ(in.Word(), "YOUNG");
    EXPECT_EQ(in.CurrentLineNo(), 4);  // comment and empty lines are counted and skipped
    // Commas, semicolons, the trailing comment and the carriage return yield no tokens. YOUNG is
    // already handed out, which leaves "=", "2.1e11" and "0.3".
    EXPECT_EQ(in.WordsLeft, 3);        // four tokens in all
    EXPECT_STREQ(in.Words[1], "=");
    EXPECT_STREQ(in.Words[2], "2.1e11");
    EXPECT_STREQ(in.Words[3], "0.3");
    // Steps over "=" so that the next read meets a number.
    in.Word();
    EXPECT_DOUBLE_EQ(in.Double(), 2.1e11);
    EXPECT_DOUBLE_EQ(in.Double(), 0.3);
    EXPECT_STREQ(in.Word(), "next");
    EXPECT_EQ(in.CurrentLineNo(), 5);
}

TEST(FFI, KeywordTable)
{
    const std::string path = WriteInput("Density YOUNGS den dens\n");
    // The part before "$" must be present, in either case, and more letters may follow: "Density"
    // and "YOUNGS" match, "den" is too short.
    char dens[] = "dens$", youn[] = "youn$";
    char* table[] = {dens, youn};
    FFI in(path.c_str());
    CaptureStreams capture;
    EXPECT_EQ(in.KeyWord(table, 2), 0);
    EXPECT_EQ(in.KeyWord(table, 2), 1);
    EXPECT_EQ(capture.Out(), "");
    EXPECT_EQ(in.KeyWord(table, 2), -1);
    EXPECT_EQ(capture.Out(), "*** Error *** Unknown keyword: den\n" + Position(path, 1));
    // Report = 0 silences the message but not the result. The capture keeps growing, so an
    // unchanged text means nothing was added.
    in.Report = 0;
    EXPECT_EQ(in.KeyWord(table, 0), -1);  // an empty table matches nothing
    EXPECT_EQ(capture.Out(), "*** Error *** Unknown keyword: den\n" + Position(path, 1));
}

TEST(FFI, IsNumber)
{
    TestFFI in;
    for (const char* text : {"1.5e-3", "-2", "4E+2", "", "+7", "12"}) {
        // IsNumber takes a writable char pointer, hence the copy of the literal.
        std::string s = text;
        EXPECT_EQ(in.IsNumber(&s[0]), 1) << text;
    }
    // Refused are a second point, a second exponent, a sign inside the digits, letters and a
    // comma. The empty text passes in the list above.
    for (const char* text : {"1.2.3", "1e5e2", "3-4", "abc", "1,5"}) {
        std::string s = text;
        EXPECT_EQ(in.IsNumber(&s[0]), 0) << text;
    }
}

TEST(FFI, NumbersReportNonNumericFieldsAndGoOn)
{
    const std::string path = WriteInput("12 3.5 x7 2.5abc 99999999999\n");
    FFI in(path.c_str());
    CaptureStreams capture;
    EXPECT_EQ(in.Integer(), 12);
    EXPECT_DOUBLE_EQ(in.Double(), 3.5);
    EXPECT_EQ(capture.Out(), "");
    // A bad field is consumed, so reading goes on with the next one. "x7" has no leading number
    // and gives 0; "2.5abc" is reported too but still gives 2.5.
    EXPECT_EQ(in.Integer(), 0);
    EXPECT_DOUBLE_EQ(in.Double(), 2.5);
    EXPECT_EQ(capture.Out(), " *** Error *** Non Numeric Field: x7\n" + Position(path, 1) +
                                 " *** Error *** Non Numeric Field: 2.5abc\n" + Position(path, 1));
    EXPECT_EQ(in.Integer(), 2147483647);  // out of range: kept at the limit
}

TEST(FFI, PutBackStringAndHeader)
{
    const std::string path = WriteInput("MATLIB v1\na b c\n");
    char header[] = "MATLIB";
    FFI in(path.c_str(), header);
    EXPECT_STREQ(in.Word(), "a");
    EXPECT_EQ(in.CurrentLineNo(), 2);
    in.PutBack();
    EXPECT_STREQ(in.Word(), "a");
    // The remaining tokens are joined with a space after each one, the last included.
    EXPECT_STREQ(in.String(), "b c ");
    EXPECT_EQ(in.WordsLeft, 0);

    FFI fresh(path.c_str());
    fresh.PutBack();  // nothing handed out yet: nothing to give back
    EXPECT_STREQ(fresh.Word(), "MATLIB");

    char rest[256];
    char word[] = "MATLIB";
    FFI withRest(path.c_str(), word, rest);
    // The text after the header word is copied as it stands, with its leading space.
    EXPECT_STREQ(rest, " v1");

    char wrong[] = "MATERIAL";
    CaptureStreams capture;
    FFI bad(path.c_str(), wrong);
    EXPECT_EQ(capture.Out(), "*** Error ***: File " + path + " must start with string: MATERIAL\n");
}

// Overlong lines, too many or too long tokens, the end of the file and a
// file that is missing all end cleanly.
TEST(FFI, LimitsAndEndOfInput)
{
    std::string longLine(1000, 'x');
    // The space lies beyond the cut at 256, so the line holds one token; a second token would show
    // that the rest had been kept.
    longLine[300] = ' ';
    std::string many;
    for (int i = 0; i < 40; ++i)
        many += "t" + std::to_string(i) + " ";
    const std::string path = WriteInput(longLine + "\n" + many + "\n" + std::string(40, 'w') + " 5\n");
    FFI in(path.c_str());
    CaptureStreams capture;
    // The line is cut at 256 characters and its rest is not read as a line.
    EXPECT_EQ(std::string(in.Word()), std::string(29, 'x'));
    EXPECT_EQ(in.WordsLeft, 0);
    EXPECT_EQ(std::string(in.Line), std::string(256, 'x'));
    EXPECT_STREQ(in.Word(), "t0");
    EXPECT_EQ(in.CurrentLineNo(), 2);
    EXPECT_EQ(in.WordsLeft, 19);  // twenty tokens are kept
    std::string text = in.String();
    EXPECT_EQ(text.substr(0, 6), "t1 t2 ");
    EXPECT_EQ(text.substr(text.size() - 4), "t19 ");
    EXPECT_EQ(std::string(in.Word()), std::string(29, 'w'));
    EXPECT_EQ(in.Integer(), 5);
    EXPECT_EQ(capture.Out(), "");

    // Past the end every read reports it and returns at once.
    char dens[] = "dens$";
    char* table[] = {dens};
    char destination[64] = "old";
    EXPECT_EQ(in.KeyWord(table, 1), -1);
    EXPECT_EQ(in.Integer(), 0);
    EXPECT_EQ(in.Double(), 0);
    EXPECT_STREQ(in.Word(), "");
    in.Word(destination);
    // The old content is replaced by an empty text, not left in place.
    EXPECT_STREQ(destination, "");
    EXPECT_STREQ(in.String(), "");
    const std::string eof = "*** Error ***: In reading file " + path + " : End of file\n";
    std::string sixTimes;
    // One message for each of the six reads above: KeyWord, Integer, Double, both forms of Word,
    // and String.
    for (int i = 0; i < 6; ++i)
        sixTimes += eof;
    EXPECT_EQ(capture.Out(), sixTimes);
    EXPECT_EQ(in.CurrentLineNo(), 3);
}

TEST(FFI, MissingFileStaysAtEndOfInput)
{
    const std::string path = testing::TempDir() + "ffi_no_such_file.txt";
    CaptureStreams capture;
    FFI in(path.c_str());
    EXPECT_EQ(capture.Out(), "*** Error ***: File " + path + " not found !\nProgram stops.\n");
    // In spite of the message's last sentence the constructor returns, and the reader then behaves
    // as if at the end of the file.
    EXPECT_EQ(in.Integer(), 0);
    EXPECT_EQ(capture.Out(), "*** Error ***: File " + path + " not found !\nProgram stops.\n" +
                                 "*** Error ***: In reading file " + path + " : End of file\n");
}

TEST(FFI, MessagesGoToTheLogToo)
{
    const std::string path = WriteInput("abc\n");
    const std::string logPath = testing::TempDir() + "ffi_log.txt";
    {
        std::ofstream log(logPath);
        TestFFI in(path.c_str());
        in.LogFile(&log);
        CaptureStreams capture;
        char word[] = "abc";
        in.InvalidKeyWord(word);
        EXPECT_EQ(in.Integer(), 0);
    }
    std::ifstream log(logPath);
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "*** Error *** Invalid keyword abc\n" + Position(path, 0) +
                        " *** Error *** Non Numeric Field: abc\n" + Position(path, 1));
}

TEST(FFI, VarTakesTheSeparatorOfItsLine)
{
    const std::string path = WriteInput("young = 5\nyoung 6\n");
    char youn[] = "youn$";
    char* table[] = {youn};
    FFI in(path.c_str());
    CaptureStreams capture;
    EXPECT_EQ(in.Var(table, 1), 0);
    EXPECT_EQ(in.Integer(), 5);
    EXPECT_EQ(capture.Out(), "");
    EXPECT_EQ(in.Var(table, 1), 0);
    // A missing "=" is reported, but the keyword still counts as found and the 6 stays there for
    // the next read.
    EXPECT_EQ(capture.Out(), "*** Error *** Separator '=' not found\n" + Position(path, 2));
    EXPECT_EQ(in.Integer(), 6);
}
