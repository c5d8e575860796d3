// The URL library compiled into the program instead of linked from its archive.
//
// One of its sources includes <iostream> without using it; the stream objects that header
// sets up pull the whole locale and stream machinery (about 600 KB) into the static
// executable. Marking the header as already seen leaves it out; nothing here uses streams.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the guard of libstdc++'s <iostream>, set on purpose
#define _GLIBCXX_IOSTREAM 1
#include <boost/url/src.hpp>
