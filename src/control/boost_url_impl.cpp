// Boost.URL's compiled part, built into this library since Debian ships no binary of it.
#include <boost/url/src.hpp>
