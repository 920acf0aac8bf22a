#pragma once
// Free-format token reader: reads a text input line by line from a file or
// the console, drops comments ("#", "%"), splits each line at blanks, tabs,
// "," and ";" and hands the tokens out as keywords, numbers or words.
// Messages go to the console and, when set, to a log stream.

#include <fstream>

class FFI
{
public:
    // Console reader.
    FFI();
    // Reads the named file.
    explicit FFI(const char* fileName);
    // Reads the named file, whose first line must begin with header.
    FFI(const char* fileName, char* header);
    // As above, checking only the first word of the first line; the rest of
    // that line (from the blank on, at most 255 characters) goes to rest.
    FFI(const char* fileName, char* header, char* rest);
    ~FFI();
    FFI(const FFI&) = delete;
    FFI& operator=(const FFI&) = delete;

    // Next token as an index into a keyword table of entries "abbr$"; -1
    // when it matches none (and at the end of the input).
    int KeyWord(char** table, int count);
    int KeyWord(char* prompt, char** table, int count);
    // Next token as a number; 0 at the end of the input.
    int Integer();
    int Integer(char* unused);
    double Double();
    double Double(char* unused);
    // Next token as text; empty at the end of the input.
    char* Word();
    void Word(char* destination);
    void Word(char* destination, char* prompt);
    // The rest of the current line, each token followed by one blank.
    char* String();
    // Next token as a keyword, followed by an "=" separator.
    int Var(char** table, int count);
    // Gives back the last token handed out on the current line.
    void PutBack();

    int CurrentLineNo() const { return LineNo; }
    // True once a read has met the end of the input.
    bool AtEnd() const { return EndOfInput; }
    void Keyboard() { KeyboardInput = true; }
    void DiskFile() { KeyboardInput = false; }
    bool IsKeyboard() const { return KeyboardInput; }
    void LogFile(std::ofstream* log) { Log = log; }
    void Close();
    // Prints the file name and the current line number.
    void FileLineNo();

    static constexpr int LineLength = 256;  // characters kept of a line
    static constexpr int MaxWords = 20;     // tokens kept of a line
    static constexpr int WordLength = 29;   // characters kept of a token

    char Text[LineLength + 1];
    char Line[LineLength + 1];
    char Words[MaxWords][WordLength + 1];
    int Report = 1;
    int LineNo = 0;
    int WordIndex = 0;
    int WordsLeft = 0;
    char* InputName = nullptr;
    std::ifstream* Input = nullptr;
    std::ofstream* Log = nullptr;
    bool KeyboardInput = false;
    bool EndOfInput = false;

protected:
    int CheckKeyWord(int count, char** table, char* word);
    int IsNumber(char* text);
    void ToUpper(char* text);
    void InvalidKeyWord(char* word);

private:
    // Reads and splits the next line; its number of tokens, -1 at the end
    // of the input.
    int line_();
    // Makes a token available (reading lines, printing prompt before each);
    // false at the end of the input.
    bool NextToken(const char* prompt = nullptr);
    // Hands out the next token.
    char* Take();
    void Message(const char* text);
    void Message(const char* text, const char* token, bool withPosition);
    void OpenFile(const char* fileName);
};
