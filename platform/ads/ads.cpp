/*
 * Keeps a request's keywords unique by searching the list before each append.
 */
#include "platform/ads/ads.h"

#include <algorithm>

namespace engine {

void AdRequest::addKeyword(const std::string& keyword) {
  if (std::find(keywords_.begin(), keywords_.end(), keyword) == keywords_.end())
    keywords_.push_back(keyword);
}

}  // namespace engine
