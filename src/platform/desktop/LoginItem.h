#pragma once

#include <string>

namespace loftwing {

// Whether this application is started when the user logs in.
class LoginItem {
public:
    virtual ~LoginItem() = default;
    virtual bool isEnabled() = 0;
    // False, with a sentence in error, when the change could not be made.
    virtual bool registerItem(std::string& error) = 0;
    virtual bool unregisterItem(std::string& error) = 0;
};

}  // namespace loftwing
