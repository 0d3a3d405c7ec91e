// A test program whose cases are made up on its command line, for the summary's checks
// on gtest's own results file: "Suite.Name" passes, "Suite.Name=text" skips saying text.
#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace {

class MadeUpCase : public ::testing::Test {
public:
    explicit MadeUpCase(std::string skip) : skip_(std::move(skip)) {}
    void TestBody() override {
        if (!skip_.empty()) GTEST_SKIP() << skip_;
    }

private:
    std::string skip_;
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        const std::string spec = argv[i];
        const std::string name = spec.substr(0, spec.find('='));
        const std::string skip = name.size() < spec.size() ? spec.substr(name.size() + 1) : "";
        const std::string suite = name.substr(0, name.find('.'));
        const std::string test = name.substr(suite.size() + 1);
        ::testing::RegisterTest(suite.c_str(), test.c_str(), nullptr, nullptr, __FILE__, __LINE__,
                                [skip]() -> ::testing::Test* { return new MadeUpCase(skip); });
    }
    return RUN_ALL_TESTS();
}
