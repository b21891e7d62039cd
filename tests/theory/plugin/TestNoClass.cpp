// A plug-in library that registers no class.
extern "C" int TestNoClassMarker()
{
  return 42;
}
