/*
 * Turns free-format text from a file or the console into tokens and hands them out as keywords,
 * numbers or words. A read calls NextToken, which has line_ load and split lines until one yields
 * a token; Take then moves WordIndex and WordsLeft along the Words array. The buffers are members,
 * so loading a line overwrites the tokens of the one before. Bad tokens and a missing header are
 * reported and reading goes on; at the end of the input the reads return -1, 0 or empty text and
 * EndOfInput is set.
 */
#include "FFI.h"
#include "domain/ConsoleStream.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <limits>

namespace
{
// Null is copied as an empty string, so the result can always be printed. The caller owns the
// array and frees it with delete[].
char* CopyOf(const char* text)
{
    const std::size_t n = text ? std::strlen(text) : 0;
    char* copy = new char[n + 1];
    if (n)
        std::memcpy(copy, text, n);
    copy[n] = '\0';
    return copy;
}

// "=" is not among the separators: "n = 3" splits into three tokens, "n=3" stays one.
bool IsSeparator(char c)
{
    return c == ' ' || c == '\t' || c == ',' || c == ';';
}

// Reads one line of at most maxChars characters into buffer; the rest of a
// longer line is consumed. False when nothing could be read.
bool ReadLine(std::istream& in, char* buffer, int maxChars)
{
    buffer[0] = '\0';
    in.getline(buffer, maxChars + 1);
    if (!in.fail())
        return true;
    // getline also fails when the buffer fills up, but it has then extracted characters. A count
    // of zero therefore tells the end of the input from an over-long line. An empty line extracts
    // its line end and does not fail.
    if (in.gcount() == 0 || in.bad())
        return false;  // end of input, a stream error or a stream never opened
    // The line did not fit: keep its start and drop the rest.
    in.clear();
    // The fail state has to be cleared first, or ignore would extract nothing and the rest of the
    // line would come back as the next line.
    in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    return true;
}
}  // namespace

FFI::FFI()
{
    Text[0] = Line[0] = '\0';
    std::memset(Words, 0, sizeof(Words));
    KeyboardInput = true;
    InputName = CopyOf(" ");
}

FFI::FFI(const char* fileName)
{
    OpenFile(fileName);
}

FFI::FFI(const char* fileName, char* header)
{
    OpenFile(fileName);
    if (!Input->is_open() || !header)
        return;
    char first[LineLength];
    first[0] = '\0';
    Input->get(first, LineLength);
    if (Input->fail() && !Input->eof())
        Input->clear();  // an empty first line: its line end stays in the stream
    // The comparison covers the header's length and minds case; whatever follows it on the line is
    // ignored. A mismatch is reported and the reader stays usable.
    if (std::strncmp(first, header, std::strlen(header)) != 0) {
        Tolva::ConsoleStream() << "*** Error ***: File " << InputName << " must start with string: " << header
                  << std::endl;
        if (Log)
            *Log << "*** Error ***: File " << InputName << " must start with string: " << header
                 << std::endl;
    }
}

FFI::FFI(const char* fileName, char* header, char* rest)
{
    OpenFile(fileName);
    if (rest)
        rest[0] = '\0';
    if (!Input->is_open() || !header)
        return;
    // Room for 19 characters and the terminator; setw makes the extraction stop there.
    char first[20];
    first[0] = '\0';
    *Input >> std::setw(sizeof(first)) >> first;
    if (rest) {
        // Starts right after the first word, so the blank before the remaining text is kept. With
        // nothing left on the line get sets the fail state, which is cleared so that later reads
        // work.
        Input->get(rest, LineLength);
        if (Input->fail() && !Input->eof())
            Input->clear();
    }
    if (std::strncmp(first, header, std::strlen(header)) != 0) {
        Tolva::ConsoleStream() << "*** Error ***: File " << InputName << " must start with string: " << header
                  << std::endl;
        if (Log)
            *Log << "*** Error ***: File " << InputName << " must start with string: " << header
                 << std::endl;
    }
}

void FFI::OpenFile(const char* fileName)
{
    Text[0] = Line[0] = '\0';
    std::memset(Words, 0, sizeof(Words));
    KeyboardInput = false;
    InputName = CopyOf(fileName);
    // The stream object is made even when the open fails, since the constructors ask it is_open
    // straight afterwards.
    Input = new std::ifstream;
    if (fileName)
        Input->open(fileName);
    if (!Input->is_open()) {
        // The reader then stays at the end of its input.
        Tolva::ConsoleStream() << "*** Error ***: File " << InputName << " not found !" << std::endl;
        Tolva::ConsoleStream() << "Program stops." << std::endl;
    }
}

FFI::~FFI()
{
    // Log is not deleted here: it belongs to whoever passed it to LogFile.
    delete[] InputName;
    delete Input;
}

void FFI::Close()
{
    if (Input)
        Input->close();
}

// ---------------------------------------------------------------------------
// Messages

void FFI::Message(const char* text)
{
    Tolva::ConsoleStream() << text << std::endl;
    if (Log)
        *Log << text << std::endl;
}

void FFI::Message(const char* text, const char* token, bool withPosition)
{
    Tolva::ConsoleStream() << text << token << std::endl;
    if (Log)
        *Log << text << token << std::endl;
    if (withPosition && !KeyboardInput)
        FileLineNo();
}

void FFI::FileLineNo()
{
    Tolva::ConsoleStream() << "     File name   : " << InputName << std::endl
              << "     Line number : " << LineNo << std::endl
              << std::endl;
    if (Log)
        *Log << "     File name   : " << InputName << std::endl
             << "     Line number : " << LineNo << std::endl
             << std::endl;
}

void FFI::InvalidKeyWord(char* word)
{
    Message("*** Error *** Invalid keyword ", word, true);
}

// ---------------------------------------------------------------------------
// Lines and tokens

int FFI::line_()
{
    // The source is chosen anew for each line, so Keyboard and DiskFile take effect at the next
    // line read; tokens still waiting are handed out first.
    std::istream* in = KeyboardInput ? static_cast<std::istream*>(&std::cin) : Input;
    if (!in || !ReadLine(*in, Line, LineLength)) {
        Line[0] = '\0';
        EndOfInput = true;
        Tolva::ConsoleStream() << "*** Error ***: In reading file " << InputName << " : End of file"
                  << std::endl;
        if (Log)
            *Log << "*** Error ***: In reading file " << InputName << " : End of file"
                 << std::endl;
        return -1;
    }
    // Blank and comment lines count too.
    ++LineNo;

    // strcspn gives the length when none of the characters occurs, so the cut is then harmless.
    // "\r" is included for files with Windows line ends.
    const std::size_t end = std::strcspn(Line, "#%\r");
    Line[end] = '\0';

    int count = 0;
    const char* p = Line;
    while (*p) {
        while (*p && IsSeparator(*p))
            ++p;
        if (!*p)
            break;
        const char* start = p;
        while (*p && !IsSeparator(*p))
            ++p;
        // Tokens beyond MaxWords are scanned but dropped, and longer ones are cut to WordLength.
        // Runs of separators make no empty tokens: "a,,b # c" gives 2.
        if (count < MaxWords) {
            std::size_t n = static_cast<std::size_t>(p - start);
            if (n > static_cast<std::size_t>(WordLength))
                n = WordLength;
            std::memcpy(Words[count], start, n);
            Words[count][n] = '\0';
            ++count;
        }
    }
    return count;
}

bool FFI::NextToken(const char* prompt)
{
    // A line without tokens gives 0 and the loop reads on, whereas -1 ends it.
    while (WordsLeft == 0) {
        if (prompt) {
            Tolva::ConsoleStream() << prompt << std::flush;
            if (Log)
                *Log << prompt;
        }
        const int n = line_();
        if (n < 0)
            return false;
        WordsLeft = n;
        WordIndex = 0;
    }
    return true;
}

// Needs a successful NextToken before it. The pointer leads into Words and holds good until the
// next line is read.
char* FFI::Take()
{
    char* token = Words[WordIndex];
    ++WordIndex;
    --WordsLeft;
    return token;
}

// Can step back repeatedly, but not past the start of the current line, because loading a line
// resets WordIndex.
void FFI::PutBack()
{
    if (WordIndex > 0) {
        --WordIndex;
        ++WordsLeft;
    }
}

// ---------------------------------------------------------------------------
// Keywords

void FFI::ToUpper(char* text)
{
    for (; *text; ++text)
        *text = static_cast<char>(std::toupper(static_cast<unsigned char>(*text)));
}

// Compares without regard to case up to the entry's "$"; the word may be longer. Entry "ab$"
// accepts "ABC", while "abc$" rejects "ab". The first match wins, so an entry that begins another
// must come after it.
int FFI::CheckKeyWord(int count, char** table, char* word)
{
    if (!table || !word)
        return -1;
    for (int i = 0; i < count; ++i) {
        const char* entry = table[i];
        if (!entry)
            continue;
        std::size_t k = 0;
        bool match = true;
        for (; entry[k] && entry[k] != '$'; ++k) {
            if (!word[k] || std::toupper(static_cast<unsigned char>(entry[k])) !=
                                std::toupper(static_cast<unsigned char>(word[k]))) {
                match = false;
                break;
            }
        }
        if (match)
            return i;
    }
    return -1;
}

int FFI::KeyWord(char** table, int count)
{
    if (!NextToken())
        return -1;
    char* token = Take();
    const int index = std::strcmp(token, "\n") == 0 ? -1 : CheckKeyWord(count, table, token);
    // Clearing Report silences the message; the result is still -1 and the token is used up.
    if (index < 0 && Report)
        Message("*** Error *** Unknown keyword: ", token, true);
    return index;
}

int FFI::KeyWord(char* prompt, char** table, int count)
{
    if (!NextToken(prompt))
        return -1;
    char* token = Take();
    const int index = std::strcmp(token, "\n") == 0 ? -1 : CheckKeyWord(count, table, token);
    if (index < 0 && Report)
        Message("*** Error *** Unknown keyword: ", token, true);
    return index;
}

// The "=" must be a token of its own. When it is missing, the index is returned all the same and
// the next token stays available.
int FFI::Var(char** table, int count)
{
    const int index = KeyWord(table, count);
    if (index < 0)
        return index;
    // The keyword's "=" is looked for on the same line only.
    if (WordsLeft > 0 && std::strcmp(Words[WordIndex], "=") == 0)
        Take();
    else
        Message("*** Error *** Separator '=' not found", "", true);
    return index;
}

// ---------------------------------------------------------------------------
// Numbers and words

int FFI::IsNumber(char* text)
{
    int dots = 0;
    int exponents = 0;
    for (std::size_t i = 0; text[i]; ++i) {
        const char c = text[i];
        if (std::isdigit(static_cast<unsigned char>(c)))
            continue;
        if (c == '+' || c == '-') {
            // A sign may stand first or right after the exponent letter: "1e-5" passes, "1-5" does
            // not.
            if (i == 0 || text[i - 1] == 'e' || text[i - 1] == 'E')
                continue;
            return 0;
        }
        if (c == '.') {
            if (++dots > 1)
                return 0;
            continue;
        }
        if (c == 'e' || c == 'E') {
            if (++exponents > 1)
                return 0;
            continue;
        }
        return 0;
    }
    return 1;
}

int FFI::Integer()
{
    if (!NextToken())
        return 0;
    char* token = Take();
    // A non-numeric token is reported, yet its leading part still counts: "12ab" gives 12 and
    // "abc" gives 0. "2.7" passes the test and gives 2, and "1e3" gives 1.
    if (!IsNumber(token))
        Message(" *** Error *** Non Numeric Field: ", token, true);
    // The leading numeric part, kept in the range of int.
    const long value = std::strtol(token, nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

int FFI::Integer(char*)
{
    return Integer();
}

double FFI::Double()
{
    if (!NextToken())
        return 0;
    char* token = Take();
    if (!IsNumber(token))
        Message(" *** Error *** Non Numeric Field: ", token, true);
    return std::strtod(token, nullptr);
}

double FFI::Double(char*)
{
    return Double();
}

// The result lies in Text, which the next Word() or String() overwrites.
char* FFI::Word()
{
    Word(Text);
    return Text;
}

// The destination needs room for WordLength + 1 characters.
void FFI::Word(char* destination)
{
    destination[0] = '\0';
    if (!NextToken())
        return;
    std::strcpy(destination, Take());
}

void FFI::Word(char* destination, char* prompt)
{
    destination[0] = '\0';
    if (!NextToken(prompt))
        return;
    std::strcpy(destination, Take());
}

// With "a b c" on the line and "a" taken, the result is "b c ". If no token is left on the current
// line, the next line that has some is used.
char* FFI::String()
{
    Text[0] = '\0';
    if (!NextToken())
        return Text;
    std::size_t length = 0;
    while (WordsLeft > 0) {
        const char* token = Take();
        const std::size_t n = std::strlen(token);
        // Whatever does not fit the line buffer is dropped.
        if (length + n + 1 > static_cast<std::size_t>(LineLength))
            continue;
        std::memcpy(Text + length, token, n);
        length += n;
        Text[length++] = ' ';
    }
    Text[length] = '\0';
    return Text;
}
