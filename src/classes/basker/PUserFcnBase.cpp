/*
 * Loads an XML file whole into memory for a SAX parser, and keeps a mutex-guarded table of shared
 * parts keyed by object address. A part goes in through Register, and Lookup turns its raw pointer
 * back into shared ownership when the type matches too. The table holds weak references, so it
 * keeps no part alive.
 */
#include "PUserFcnBase.h"

#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <typeindex>

#include "XmlSax.h"

std::vector<void*> gGlobalUserFcn;

int parseXmlFile(xml::SaxParser* parser, const char* path)
{
  if (!path)
    return 1;
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in)
    return 1;
  const std::streamoff size = in.tellg();
  if (size < 0)
    return 1;
  in.seekg(0, std::ios::beg);
  std::string buffer(static_cast<std::size_t>(size), '\0');
  if (size > 0 && !in.read(&buffer[0], size))
    return 1;
  in.close();
  if (!parser)
    return -1;
  return parser->ParseBuffer(buffer.data(), buffer.size());
}

namespace PUserFcnGlobalPart
{
namespace
{

struct Entry {
  std::weak_ptr<void> part;
  std::type_index type;
};

std::mutex& Mutex()
{
  static std::mutex m;
  return m;
}

std::map<void*, Entry>& Parts()
{
  static std::map<void*, Entry> parts;
  return parts;
}

void DropExpired(std::map<void*, Entry>& parts)
{
  for (auto it = parts.begin(); it != parts.end();) {
    if (it->second.part.expired())
      it = parts.erase(it);
    else
      ++it;
  }
}

} // namespace

std::shared_ptr<void> Lookup(void* raw, const std::type_info& type)
{
  std::lock_guard<std::mutex> lock(Mutex());
  auto& parts = Parts();
  auto it = parts.find(raw);
  if (it == parts.end() || it->second.type != std::type_index(type))
    return nullptr;
  return it->second.part.lock();
}

void Register(const std::shared_ptr<void>& part, const std::type_info& type)
{
  std::lock_guard<std::mutex> lock(Mutex());
  auto& parts = Parts();
  DropExpired(parts);
  // emplace leaves an existing key untouched, so an entry still held for this address has to go
  // first; otherwise its old type and owner would stay in force.
  parts.erase(part.get());
  parts.emplace(part.get(), Entry{part, std::type_index(type)});
}

} // namespace PUserFcnGlobalPart
