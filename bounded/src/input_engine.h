// The formatted-input engine, one instantiation per character width
// (GrdInputS, GrdInputSW). It walks the format directive by directive and
// reads through a Reader; every character-array field goes through a Sink
// that knows its capacity.
#ifndef ORVEX_NXGUARDC_INPUT_ENGINE_H
#define ORVEX_NXGUARDC_INPUT_ENGINE_H

#include <cstdarg>
#include <cstdint>
#include <string>

#include "engine_results.h"
#include "input_float.h"
#include "input_integer.h"
#include "input_scanset.h"
#include "input_sink.h"

namespace nxguardc {

template <typename C>
class Scanner {
public:
    Scanner(GrdInputSource *source, const C *format, va_list *args) : input(source), fmt(format), argList(args) {}

    // Fields assigned; kScanInputEnded when input ended before any
    // conversion; kScanFailed after an error that was not at the end of input.
    int Run()
    {
        Step step = Step::Go;
        while (step == Step::Go && FmtChar(fmt) != 0) {
            step = Directive();
        }
        // The end of input outranks the step, so even a Fail there gives a count or
        // kScanInputEnded. "%*d" on "5" returns 0, because the suppressed field set processed.
        if (input.HitEnd()) {
            return assigned == 0 && !processed ? kScanInputEnded : assigned;
        }
        return step == Step::Fail ? kScanFailed : assigned;
    }

private:
    enum class Step { Go, Stop, Fail };

    Step Directive()
    {
        const long f = FmtChar(fmt);
        // A run of white space in the format matches any amount in the input, none included, so
        // this directive cannot stop the scan.
        if (InTraits<C>::IsSpace(f)) {
            while (InTraits<C>::IsSpace(FmtChar(fmt))) {
                ++fmt;
            }
            SkipSpace();
            return Step::Go;
        }
        ++fmt;
        if (f == '%') {
            return Conversion();
        }
        const long c = input.Get();
        if (c == f) {
            return Step::Go;
        }
        input.Unget(c);
        return Step::Stop;
    }

    void SkipSpace()
    {
        long c;
        do {
            c = input.Get();
        } while (c != kEnd && InTraits<C>::IsSpace(c));
        // The unit that ended the loop may be kEnd, so Unget has to accept the end marker as well
        // as a character.
        input.Unget(c);
    }

    Step Conversion()
    {
        FieldFormat &field = current;
        field = FieldFormat{};
        fmt = ParseField(fmt, &field);
        if (field.badWidth) {
            return Step::Fail;
        }
        if (field.type == 0 || (field.hasWidth && field.width == 0)) {
            return Step::Stop;
        }
        const long t = field.type;
        if (t != 'c' && t != 'C' && t != '[') {
            SkipSpace();
            // The count field still stores its count at the end of input:
            // a call that succeeds never leaves a count unwritten.
            if (t != 'n' && AtEnd()) {
                return Step::Stop;
            }
        }
        return Dispatch(field);
    }

    bool AtEnd()
    {
        const long c = input.Get();
        input.Unget(c);
        return c == kEnd;
    }

    Step Dispatch(const FieldFormat &field)
    {
        switch (field.type) {
            case 'd':
            case 'i':
            case 'u':
            case 'o':
            case 'x':
            case 'X':
            case 'p':
                return ScanInteger(field);
            case 'e':
            case 'E':
            case 'f':
            case 'g':
                return ScanFloat(field);
            case 'c':
            case 'C':
                return ScanChars(field, [](long) { return true; });
            case 's':
            case 'S':
                return ScanChars(field, [](long c) { return !InTraits<C>::IsSpace(c); });
            case '[':
                return ScanSetField(field);
            case 'n':
                return ScanCount(field);
            default:
                return MatchChar(field.type);
        }
    }

    // '%%' and unknown conversion characters must match the input.
    Step MatchChar(long expected)
    {
        const long c = input.Get();
        if (c == expected) {
            return Step::Go;
        }
        input.Unget(c);
        // This is Fail where a plain literal gives Stop: on "5x", "%dy" returns 1 but "%d%%"
        // returns kScanFailed.
        return Step::Fail;
    }

    // Spends one unit of the field's width per read and, once it is used up, returns kWidthDone
    // without touching the input. Signs and prefixes count too: "%3d" on "-1234" stores -12 and
    // leaves "34".
    long Next(size_t &left)
    {
        if (left == 0) {
            return kWidthDone;
        }
        --left;
        return input.Get();
    }

    static size_t FieldWidth(const FieldFormat &field, size_t unset) { return field.hasWidth ? field.width : unset; }

    template <typename T>
    T Arg()
    {
        return va_arg(*argList, T);
    }

    void Done(const FieldFormat &field)
    {
        processed = true;
        if (!field.suppress) {
            ++assigned;
        }
    }

    Step ScanCount(const FieldFormat &field)
    {
        if (field.suppress) {
            return Step::Go;
        }
        void *dest = Arg<void *>();
        if (dest == nullptr) {
            return Step::Fail;
        }
        StoreInteger(dest, IntegerBytes(field.size, 'n'), input.Taken());
        processed = true;  // processed, but not an assigned field
        return Step::Go;
    }

    static unsigned BaseOf(long type)
    {
        switch (type) {
            case 'd':
            case 'u':
                return 10;
            case 'o':
                return 8;
            case 'i':
                return 0;  // decided by the prefix
            default:
                return 16;
        }
    }

    Step ScanInteger(const FieldFormat &field)
    {
        size_t left = FieldWidth(field, SIZE_MAX);
        unsigned base = BaseOf(field.type);
        Magnitude m;
        m.isSigned = field.type == 'd' || field.type == 'i';
        long c = Next(left);
        if (c == '+' || c == '-') {
            m.negative = c == '-';
            c = Next(left);
        }
        bool digits = false;
        if ((base == 0 || base == 16) && c == '0') {
            digits = true;
            c = Next(left);
            if (c == 'x' || c == 'X') {
                base = 16;
                c = Next(left);
            } else if (base == 0) {
                base = 8;
            }
        }
        base = base == 0 ? 10 : base;
        for (int d; (d = DigitValue(c, base)) >= 0; c = Next(left)) {
            m.AddDigit(base, static_cast<unsigned>(d));
            digits = true;
        }
        input.Unget(c);
        if (!digits) {
            return Step::Stop;
        }
        // The store takes values, not the address of m.
        const size_t bytes = IntegerBytes(field.size, field.type);
        const uint64_t bits = IntegerBits(m, bytes);
        return Finish(field, [bytes, bits](void *dest) { StoreInteger(dest, bytes, bits); });
    }

    // Stores a matched numeric field through `store` unless suppressed.
    template <typename Store>
    Step Finish(const FieldFormat &field, Store store)
    {
        // The store comes before Done, so a null destination fails without the field being
        // counted.
        if (!field.suppress) {
            void *dest = Arg<void *>();
            if (dest == nullptr) {
                return Step::Fail;
            }
            store(dest);
        }
        Done(field);
        return Step::Go;
    }

    // The two collectors below are always inlined: they update ScanFloat's
    // counters by reference, and counters with a stack address would cost
    // every floating conversion a stack canary.
    __attribute__((always_inline)) long CollectDigits(long c, size_t &left, size_t *count)
    {
        while (c >= '0' && c <= '9') {
            textOk = textOk && text.Push(c);
            ++*count;
            c = Next(left);
        }
        return c;
    }

    __attribute__((always_inline)) long CollectSign(long c, size_t &left)
    {
        if (c != '+' && c != '-') {
            return c;
        }
        textOk = textOk && text.Push(c);
        return Next(left);
    }

    Step ScanFloat(const FieldFormat &field)
    {
        size_t left = FieldWidth(field, SIZE_MAX);
        text.Clear();
        textOk = true;
        size_t digits = 0;
        long c = CollectDigits(CollectSign(Next(left), left), left, &digits);
        if (c == '.') {
            textOk = textOk && text.Push(c);
            c = CollectDigits(Next(left), left, &digits);
        }
        // The count covers both sides of the point, so "5." and ".5" pass but "." alone does not.
        if (digits == 0) {
            input.Unget(c);
            return Step::Stop;
        }
        if (c == 'e' || c == 'E') {
            textOk = textOk && text.Push(c);
            // Exponent digits have their own count so that they cannot stand in for mantissa
            // digits.
            size_t exponent = 0;
            c = CollectDigits(CollectSign(Next(left), left), left, &exponent);
        }
        input.Unget(c);
        if (!textOk) {
            return Step::Fail;
        }
        return Finish(field, [&](void *dest) { StoreFloat(dest, field.size, text.Terminated()); });
    }

    // Out of line: the set is an array, whose stack canary Dispatch, run
    // for every conversion, would otherwise carry.
    __attribute__((noinline)) Step ScanSetField(const FieldFormat &field)
    {
        ScanSet<C> set;
        const C *end = set.Parse(fmt);
        if (end == nullptr) {
            fmt += std::char_traits<C>::length(fmt);
        } else {
            fmt = end;
        }
        return ScanChars(
            field, [&set](long c) { return set.Has(c); }, end == nullptr);
    }

    // c, s and scan-set fields: fetch the destination and its capacity,
    // then store accepted characters until the width, a refused character
    // or the end of input. A full destination is emptied and ends the scan.
    template <typename Accept>
    Step ScanChars(const FieldFormat &field, Accept accept, bool unfinished = false)
    {
        const bool wide = WideDest<C>(field);
        void *dest = nullptr;
        size_t capacity = 1;
        if (!field.suppress) {
            dest = Arg<void *>();
            // The capacity is a separate argument right after the pointer, counted in elements and
            // read as unsigned int; both are taken before either is checked, which keeps the list
            // in step.
            capacity = Arg<unsigned int>();
            if (dest == nullptr) {
                return Step::Fail;
            }
            // An unusable capacity stops the scan without writing to the destination, since even a
            // terminator might not fit.
            if (capacity == 0 || capacity > DestLimit(wide)) {
                return Step::Stop;
            }
        }
        const bool isChar = field.type == 'c' || field.type == 'C';
        Sink<C> sink(dest, wide, capacity, !isChar);
        if (unfinished) {
            sink.Empty();
            return Step::Stop;
        }
        // Without a width, c reads one unit and the others have no limit. Only c goes
        // unterminated, and it may come up short: "%4c" on "ab" still counts as a field.
        size_t left = FieldWidth(field, isChar ? 1 : SIZE_MAX);
        size_t got = 0;
        // kEnd and kWidthDone must both be negative, as this test ends the loop on either; neither
        // needs handing back.
        for (long c = Next(left); c >= 0; c = Next(left)) {
            if (!accept(c)) {
                input.Unget(c);
                break;
            }
            // The field is not counted, so the caller gets the number of fields before it, and the
            // unit that did not fit is not handed back here.
            if (sink.Put(c, input) == PutResult::Full) {
                sink.Empty();
                return Step::Stop;
            }
            ++got;
        }
        if (got == 0) {
            return Step::Stop;
        }
        if (!isChar) {
            sink.Terminate();
        }
        Done(field);
        return Step::Go;
    }

    Reader<C> input;
    const C *fmt;
    // The conversion being scanned. Conversion hands it on by reference; as
    // its local it would need a stack address, and so a canary checked on
    // every conversion.
    FieldFormat current;
    // Points at RunEngine's copy, so each Arg call moves the same list forward for the fields that
    // follow.
    va_list *argList;
    // Reused by each floating-point field; Clear resets the length but keeps a buffer that has
    // grown.
    FloatText<C> text;
    bool textOk = true;
    int assigned = 0;
    // Set by suppressed fields and %n too, which assigned leaves out; Run needs it to tell
    // "nothing converted" from "nothing assigned".
    bool processed = false;
};

// Runs the engine over one source with the caller's own argument list,
// which it advances: a variadic entry point's list, or the copy an entry
// point that takes a va_list makes of it. Always inlined, so that the list,
// the source record and the scanner share one frame and one stack canary.
template <typename C>
__attribute__((always_inline)) inline int RunEngine(GrdInputSource *source, const C *format, va_list *args)
{
    if (source == nullptr || format == nullptr) {
        return kScanFailed;
    }
    Scanner<C> scanner(source, format, args);
    return scanner.Run();
}

}  // namespace nxguardc

#endif
