// Pieces of the console's forms and pages shared by its source files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "server/http/HttpService.h"

namespace service {

// A positive record or account id out of a form field; 0 when it is not one.
int64_t idOf(const std::map<std::string, std::string>& form, const char* name);
std::string field(const std::map<std::string, std::string>& form, const char* name);
// The number of UTF-8 characters (continuation bytes not counted).
size_t characters(const std::string& s);
WebReply redirect(const std::string& to);
WebReply plain(int status, const std::string& text);
// A hidden form field, its value escaped.
std::string hidden(const char* name, const std::string& value);
// Whether the text holds a control character (a line break counts as one).
bool hasControl(const std::string& s);

// Long lists are shown a page of kPageRows at a time; the page number is the query's "page" (from 1).
constexpr int64_t kPageRows = 50;
int64_t pageOf(const std::map<std::string, std::string>& query);
// Links to the pages before and after; href ends where "page=N" can follow ("...?q=x&").
std::string pageLinks(const std::string& href, int64_t page, bool more);

}  // namespace service
