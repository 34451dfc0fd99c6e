// Names parameterised tests after their rows: a row's `name` with every
// character gtest does not take in a test name as '_'.
#pragma once

#include <cctype>
#include <string>

namespace filter_tests {

struct RowName {
    template <typename Info>
    std::string operator()(const Info& info) const {
        std::string name = info.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    }
};

}  // namespace filter_tests
