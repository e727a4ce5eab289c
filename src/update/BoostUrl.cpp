// Boost.URL is compiled into the program from its header, in this one file: no shared library
// comes with it.
#include <boost/url/src.hpp>
