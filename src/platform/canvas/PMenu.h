// Menus with ROOT's numeric entry identifiers: entries are checked,
// unchecked, enabled and disabled by identifier, and every activation of
// any menu is broadcast to everyone listening (ROOT's class-wide
// "Activated(Int_t)" of TGPopupMenu), so that each canvas picks the
// identifiers that belong to it.
#ifndef XCANVAS_PMENU_H
#define XCANVAS_PMENU_H

#include <QObject>
#include <QPointer>

#include <map>
#include <string>

class QAction;
class QMenu;

namespace xcanvas
{

// The broadcast of all menu activations.
class PMenuHub : public QObject
{
  Q_OBJECT

public:
  static PMenuHub& Instance();

signals:
  void activated(int id);
};

class PPopupMenu : public QObject
{
  Q_OBJECT

public:
  explicit PPopupMenu(const std::string& title = "");
  ~PPopupMenu() override;
  PPopupMenu(const PPopupMenu&) = delete;
  PPopupMenu& operator=(const PPopupMenu&) = delete;

  void AddEntry(const std::string& label, int id);
  void AddSeparator();
  // A submenu; not owned.
  void AddPopup(const std::string& label, PPopupMenu* popup);

  void CheckEntry(int id);
  void UnCheckEntry(int id);
  bool IsEntryChecked(int id) const;
  void EnableEntry(int id);
  void DisableEntry(int id);
  bool IsEntryEnabled(int id) const;
  bool HasEntry(int id) const { return fEntries.count(id) != 0; }

  // As if the user chose the entry (nothing happens for a disabled one).
  void Activate(int id);

  QMenu* Menu() const { return fMenu; }
  // The action of an entry (tests, shortcuts); null when there is none.
  QAction* Action(int id) const;

signals:
  // This menu's own activations (the hub gets them too).
  void activated(int id);

private:
  QMenu* fMenu;
  std::map<int, QPointer<QAction>> fEntries;
};

} // namespace xcanvas

#endif
