// The page's files for the web view: a development folder first (when the build names
// one), then the table compiled into the program.
#pragma once

#include "WebView/WebViewOptions.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace znt
{
// The MIME type of a file extension without its dot, ignoring case;
// "application/octet-stream" for anything not in the table.
juce::String mimeForExtension(const juce::String& extension);

// The file for a request path ("/" is "index.html"; a query after "?" is ignored):
// 1. from `sourceFolder`, when that is an existing folder, the path names a regular file
//    strictly inside it (".." and links resolved) and the file can be read completely;
// 2. else from the compiled-in table, by the path's last component, case-sensitively.
// No value when neither has it. Each call copies the bytes.
std::optional<znt::web::Resource> providePageResource(const juce::String& path,
                                                      const juce::File& sourceFolder);
} // namespace znt
