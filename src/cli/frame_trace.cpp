/*
 * Puts Modbus frames into words and prints them as trace lines. Decoding a sent request yields
 * both its wording and the register range that Trace keeps, against which the replies received
 * after it are described. The wording goes through Qt's translation, so the English translator
 * must be installed before the first frame is described.
 */
#include "frame_trace.h"

#include <QCoreApplication>
#include <QTranslator>

#include "modbus/frames.h"
#include "util/hex_bytes.h"

namespace veltro9::cli {
namespace {

std::string Translated(const char* context, const char* source) {
    return QCoreApplication::translate(context, source).toStdString();
}

std::string Address(const Bytes& frame) { return " at address " + std::to_string(frame[0]); }

// A single register's value is part of what a request means on the command line.
std::string WrittenValue(const Bytes& frame) {
    if (frame.size() < 8 || frame[1] != kWriteSingleRegister) return "";
    // The value travels high byte first: 01 2C gives 1 * 256 + 44 = 300.
    return " = " + std::to_string(uint16_t(frame[4] << 8 | frame[5]));
}

}  // namespace

void UseEnglishMeanings() {
    // Static because Qt keeps only the pointer: the translator must outlive this call.
    static QTranslator english;
    if (english.isEmpty() && !english.load(QStringLiteral(":/i18n/veltro9_en.qm"))) return;
    QCoreApplication::installTranslator(&english);
}

std::string DescribeRequest(const Bytes& frame) {
    const FrameMeaning meaning = veltro9::DescribeRequest(frame.data(), frame.size());
    std::string text = MeaningText(meaning, Translated);
    // With a failed CRC neither the address nor the value can be relied on, so both are left out.
    if (meaning.kind != FrameMeaning::Kind::CrcError) text += WrittenValue(frame) + Address(frame);
    return text;
}

std::string DescribeReply(const Bytes& frame, std::optional<RequestRange> request) {
    return MeaningText(veltro9::DescribeReply(frame.data(), frame.size(), request), Translated);
}

void Trace::Sent(const Bytes& frame, const Bytes& onWire) {
    const FrameMeaning meaning = veltro9::DescribeRequest(frame.data(), frame.size());
    lastRequest_ = RequestRange{meaning.first, meaning.last};
    Line("->", onWire.empty() ? frame : onWire, DescribeRequest(frame));
}

void Trace::Line(const char* direction, const Bytes& frame, const std::string& meaning) {
    // The steady clock keeps the times rising when the system clock is changed.
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
    const std::string hex = FormatHexBytes(frame.data(), uint16_t(frame.size()));
    std::fprintf(out_, "%10.3f ms %s %s %s\n", ms, direction, hex.c_str(), meaning.c_str());
    std::fflush(out_);
}

}  // namespace veltro9::cli
