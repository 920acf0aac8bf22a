#include "domain/NumberText.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <limits>
#include <random>
#include <sstream>
#include <vector>

namespace {

using Flags = std::ios_base::fmtflags;

struct StreamForm
{
    Flags flags;
    std::streamsize precision;
    char fill;
};

// A stream set to the form and locale.
std::ostringstream StreamOf(const StreamForm& form, const std::locale& loc)
{
    std::ostringstream s;
    s.imbue(loc);
    s.flags(form.flags);
    s.precision(form.precision);
    s.fill(form.fill);
    return s;
}

// What the stream itself writes: the text the formatter must reproduce.
template <class T>
std::string ByStream(const StreamForm& form, T v, int width, const std::locale& loc = std::locale::classic())
{
    std::ostringstream s = StreamOf(form, loc);
    s << std::setw(width) << v;
    return s.str();
}

template <class T>
std::string ByFormatter(const StreamForm& form, T v, int width, const std::locale& loc = std::locale::classic())
{
    const std::ostringstream s = StreamOf(form, loc);
    std::string out = "<"; // appends, never replaces
    NumberText::Append(out, v, NumberText::Format::Of(s), width);
    return out.substr(1);
}

double FromBits(std::uint64_t bits)
{
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Values where a formatter goes wrong: signed zeros, the ends of the range,
// denormals, rounding ties in every notation, the general notation's switch
// to exponents, and the non-finite values.
std::vector<double> HandPicked()
{
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> v = {0.0, -0.0, 1.0, -1.0, 0.5, 0.125, 0.375, 1.5, 2.5, -2.5, 9.5, 0.05, 0.15,
                             0.25, 1.00005, 1.000050000001, 1.23455, 1.23445e-7, 99999.95, 999999.5,
                             1.0e-4, 9.99995e-5, 1.0e-5, 123456.0, 1234567.0, 1.0e15, 1.0e16, 1.0e17,
                             1.0e21, 1.0e22, 1.0e23, 9.007199254740993e15, 3.141592653589793,
                             -2.718281828459045, 1.0 / 3.0, 2.0 / 3.0, -7.25e-12, 6.02214076e23,
                             1.0e-300, -1.0e-300, 1.0e300, -1.0e300, 1.0e308, DBL_MAX, -DBL_MAX, DBL_MIN,
                             -DBL_MIN, std::numeric_limits<double>::denorm_min(),
                             -std::numeric_limits<double>::denorm_min(), 4.9406564584124654e-322,
                             2.2250738585072009e-308, DBL_EPSILON, 1.0 + DBL_EPSILON, inf, -inf,
                             std::numeric_limits<double>::quiet_NaN(),
                             -std::numeric_limits<double>::quiet_NaN(),
                             // The values the result files hold most: coordinates, stresses, energies.
                             0.00075, 0.0105, -100.0, 7850.0, 2.0e11, 5.321198640829e9, -2.57845167e8,
                             1.0467879869e-06};
    return v;
}

// The hand-picked values, then random ones.
std::vector<double> HardValues()
{
    std::vector<double> v = HandPicked();
    // Bit patterns spread over every exponent, and decimal fractions with
    // their neighbours.
    std::mt19937_64 random(20261213);
    for (int i = 0; i < 3000; ++i) {
        const double x = FromBits(random());
        if (!std::isnan(x))
            v.push_back(x);
    }
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int i = 0; i < 1000; ++i) {
        const double x = std::round(unit(random) * 1.0e6) / std::pow(10.0, static_cast<int>(random() % 12));
        v.push_back(x);
        v.push_back(std::nextafter(x, 1.0e300));
        v.push_back(std::nextafter(x, -1.0e300));
    }
    return v;
}

// Compares the formatter with the stream on values[0, count) in one form;
// returns the first difference as a failure text (empty: none).
std::string FirstDifference(const StreamForm& form, int width, const std::vector<double>& values, std::size_t count)
{
    for (std::size_t i = 0; i < count && i < values.size(); ++i) {
        const std::string expected = ByStream(form, values[i], width);
        const std::string got = ByFormatter(form, values[i], width);
        if (expected != got) {
            std::ostringstream s;
            s << "value " << std::setprecision(17) << values[i] << " flags " << form.flags << " precision "
              << form.precision << " width " << width << ": stream \"" << expected << "\", formatter \"" << got
              << "\"";
            return s.str();
        }
    }
    return std::string();
}

} // namespace

// The forms the result writers use, over every hard value and thousands of
// random bit patterns: scientific with 4 digits in width 13 and without
// width, general with 15 digits, the stream's default general 6, and fixed
// with 6 decimals.
TEST(NumberText, TheWritersFormsMatchTheStreamByteForByte)
{
    const std::vector<double> values = HardValues();
    const struct
    {
        StreamForm form;
        int width;
    } cases[] = {
        {{std::ios_base::scientific | std::ios_base::right, 4, ' '}, 13},
        {{std::ios_base::scientific | std::ios_base::right, 4, ' '}, 0},
        {{Flags(), 15, ' '}, 0},
        {{Flags(), 6, ' '}, 0},
        {{Flags(), 6, ' '}, 10},
        {{std::ios_base::fixed, 6, ' '}, 20},
        {{std::ios_base::scientific, 10, ' '}, 20},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FirstDifference(c.form, c.width, values, values.size()), "");
}

// Every notation, precision, sign and adjustment flag over the hard values
// and a share of the random ones.
TEST(NumberText, EveryNotationAndFlagMatchesTheStream)
{
    const std::vector<double> values = HardValues();
    const std::size_t hard = HandPicked().size(); // they come first
    const Flags notations[] = {Flags(), std::ios_base::fixed, std::ios_base::scientific};
    const Flags extras[] = {Flags(), std::ios_base::left, std::ios_base::showpos, std::ios_base::uppercase,
                            std::ios_base::showpos | std::ios_base::left | std::ios_base::uppercase};
    const std::streamsize precisions[] = {0, 1, 4, 6, 10, 17, 25};
    for (Flags notation : notations)
        for (Flags extra : extras)
            for (std::streamsize precision : precisions)
                for (int width : {0, 13, 40}) {
                    const StreamForm form{notation | extra, precision, width == 40 ? '*' : ' '};
                    // Fixed notation of the huge random values is long:
                    // those run on the other notations.
                    const std::size_t count = notation == std::ios_base::fixed ? hard : hard + 300;
                    const std::string difference = FirstDifference(form, width, values, count);
                    if (!difference.empty()) {
                        ADD_FAILURE() << difference;
                        return;
                    }
                }
}

// Scientific notation of up to ten digits has a path of its own: the value
// scaled by a power of ten and rounded. It must round as the stream does
// everywhere: across the whole range of exponents, next to every rounding
// tie (the decimal halfway values and their neighbours, and the halfway
// values a double holds exactly), at the powers of ten where the exponent
// steps, and for digits that carry into the next exponent.
TEST(NumberText, ScientificOfFewDigitsRoundsAsTheStreamAtEveryEdge)
{
    std::mt19937_64 random(56);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<int> exponent(-40, 40);
    for (int precision = 0; precision <= 11; ++precision) {
        std::vector<double> values = HandPicked();
        const double scale = std::pow(10.0, precision);
        for (int i = 0; i < 4000; ++i) {
            const int e = exponent(random);
            // Anywhere over forty decades, and whole bit patterns.
            values.push_back(std::pow(10.0, e + unit(random)));
            values.push_back(-FromBits(random() >> 1));
            // The halfway values of this precision and their neighbours.
            const double digits = std::floor(scale + unit(random) * 9.0 * scale);
            const double tie = (digits + 0.5) / scale * std::pow(10.0, e);
            for (double x : {tie, std::nextafter(tie, 0.0), std::nextafter(tie, 1.0e300)})
                values.push_back(i % 2 ? x : -x);
            // Just below and at the next power of ten: the digits carry.
            const double power = std::pow(10.0, e);
            values.push_back(std::nextafter(power, 0.0));
            values.push_back(power);
            values.push_back(power * (1.0 - 0.4 / scale));
            values.push_back(power * (1.0 - 0.6 / scale));
        }
        // Halfway values a double holds exactly: odd multiples of 2^-k.
        for (int k = 1; k <= 30; ++k)
            for (int m = 1; m < 400; m += 2)
                values.push_back(std::ldexp(static_cast<double>(m), -k));
        for (int width : {0, 13}) {
            const StreamForm form{std::ios_base::scientific | std::ios_base::right, precision, ' '};
            const std::string difference = FirstDifference(form, width, values, values.size());
            if (!difference.empty()) {
                ADD_FAILURE() << difference;
                return;
            }
        }
    }
}

TEST(NumberText, IntegersMatchTheStream)
{
    const long long signedValues[] = {0, 1, -1, 7, -42, 12345, 99999, 100000, -100000, LLONG_MAX, LLONG_MIN};
    const unsigned long long unsignedValues[] = {0, 1, 12345, 4294967295ull, ULLONG_MAX};
    const Flags forms[] = {Flags(), std::ios_base::right, std::ios_base::left, std::ios_base::showpos,
                           std::ios_base::showpos | std::ios_base::left, std::ios_base::scientific};
    for (Flags flags : forms)
        for (int width : {0, 5, 13, 25}) {
            const StreamForm form{flags, 4, width == 25 ? '.' : ' '};
            SCOPED_TRACE(testing::Message() << "flags " << flags << " width " << width);
            for (long long v : signedValues) {
                EXPECT_EQ(ByFormatter(form, v, width), ByStream(form, v, width));
                EXPECT_EQ(ByFormatter(form, static_cast<int>(v), width), ByStream(form, static_cast<int>(v), width));
                EXPECT_EQ(ByFormatter(form, static_cast<short>(v), width), ByStream(form, static_cast<short>(v), width));
            }
            for (unsigned long long v : unsignedValues) {
                EXPECT_EQ(ByFormatter(form, v, width), ByStream(form, v, width));
                EXPECT_EQ(ByFormatter(form, static_cast<std::uint32_t>(v), width),
                          ByStream(form, static_cast<std::uint32_t>(v), width));
            }
        }
}

namespace {

// A locale whose numbers use a decimal comma and groups of three digits.
struct CommaPunct : std::numpunct<char>
{
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

} // namespace

// The forms the direct path does not write go through a stream set up the
// same way, so they too come out as before.
TEST(NumberText, RareFormsAndOtherLocalesMatchTheStream)
{
    const std::locale comma(std::locale::classic(), new CommaPunct);
    const double values[] = {0.0, -0.0, 1234567.891, -0.000123, 1.0e300, 2.5,
                             std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::quiet_NaN()};
    const StreamForm forms[] = {
        {std::ios_base::scientific | std::ios_base::internal, 4, '0'},
        {std::ios_base::fixed | std::ios_base::showpoint, 0, ' '},
        {std::ios_base::showpoint, 3, ' '},
        {std::ios_base::fixed | std::ios_base::scientific, 6, ' '}, // hexadecimal floating point
        {std::ios_base::fixed, 400, ' '},                          // longer than the direct buffer
        {std::ios_base::scientific, -1, ' '},
    };
    for (const StreamForm& form : forms)
        for (double v : values) {
            SCOPED_TRACE(testing::Message() << "flags " << form.flags << " precision " << form.precision);
            EXPECT_EQ(ByFormatter(form, v, 20), ByStream(form, v, 20));
        }
    for (double v : values)
        for (Flags f : {Flags(), std::ios_base::fixed, std::ios_base::scientific}) {
            const StreamForm form{f, 4, ' '};
            EXPECT_EQ(ByFormatter(form, v, 16, comma), ByStream(form, v, 16, comma));
        }
    const StreamForm hex{std::ios_base::hex | std::ios_base::showbase | std::ios_base::internal, 6, '0'};
    EXPECT_EQ(ByFormatter(hex, 255, 8), ByStream(hex, 255, 8));
    EXPECT_EQ(ByFormatter(hex, 255, 8), "0x0000ff");
    const StreamForm plain{Flags(), 6, ' '};
    EXPECT_EQ(ByFormatter(plain, 1234567, 0, comma), ByStream(plain, 1234567, 0, comma));
    EXPECT_EQ(ByFormatter(plain, 1234567, 0, comma), "1.234.567");
}
