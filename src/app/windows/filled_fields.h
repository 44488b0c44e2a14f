#pragma once
// What each page field was last filled with from registers (a read reply or a backup file): the
// words as the driver holds them, and the control's state they left. While the state is the same
// the field stands for those words exactly; its text could not carry them back (Ki 3277 shows as
// "0.100", which is 3276).

#include <QHash>
#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

class FilledFields {
public:
    static constexpr size_t kMostWords = 3;  // the phase text's three registers
    struct Words {
        std::array<uint16_t, kMostWords> words{};
        size_t count = 0;
    };

    void Remember(const QString& control, const QString& state, const Words& words) {
        filled_.insert(control, {state, words});
    }
    // The words the control was filled with, while its state is still the one they left.
    std::optional<Words> Unchanged(const QString& control, const QString& state) const {
        const auto found = filled_.constFind(control);
        if (found == filled_.constEnd() || found->state != state) return std::nullopt;
        return found->words;
    }

private:
    struct Filled {
        QString state;
        Words words;
    };
    QHash<QString, Filled> filled_;
};
