/*
 * Wraps a QMenu whose actions are found by number through fEntries, so that programs need no Qt
 * pointers. AddEntry() fills that map and wires the action's triggered signal to two others, the
 * menu's own and the hub's. The check and enable methods go through Action(), where an unknown
 * number does nothing or reads as false. Activate() triggers the action and so takes the same path
 * as a click.
 */
#include "PMenu.h"

#include <QAction>
#include <QMenu>

namespace xcanvas
{

PMenuHub& PMenuHub::Instance()
{
  static PMenuHub hub;
  return hub;
}

PPopupMenu::PPopupMenu(const std::string& title) : fMenu(new QMenu(QString::fromStdString(title))) {}

PPopupMenu::~PPopupMenu()
{
  delete fMenu;
}

void PPopupMenu::AddEntry(const std::string& label, int id)
{
  QAction* a = fMenu->addAction(QString::fromStdString(label));
  a->setCheckable(true);
  a->setChecked(false);
  // A number used twice refers to the newer action from here on; the older one stays in the menu
  // and still emits it.
  fEntries[id] = a;
  // Qt flips a checkable action before triggered fires: an unchecked entry arrives with checked
  // true and is set back to false.
  connect(a, &QAction::triggered, this, [this, a, id](bool checked) {
    // the program, not the click, decides about check marks
    a->setChecked(!checked);
    emit activated(id);
    emit PMenuHub::Instance().activated(id);
  });
}

void PPopupMenu::AddSeparator()
{
  fMenu->addSeparator();
}

void PPopupMenu::AddPopup(const std::string& label, PPopupMenu* popup)
{
  if (popup == nullptr)
    return;
  popup->fMenu->setTitle(QString::fromStdString(label));
  fMenu->addMenu(popup->fMenu);
}

QAction* PPopupMenu::Action(int id) const
{
  const auto it = fEntries.find(id);
  return it == fEntries.end() ? nullptr : it->second.data();
}

void PPopupMenu::CheckEntry(int id)
{
  if (QAction* a = Action(id))
    a->setChecked(true);
}

void PPopupMenu::UnCheckEntry(int id)
{
  if (QAction* a = Action(id))
    a->setChecked(false);
}

bool PPopupMenu::IsEntryChecked(int id) const
{
  const QAction* a = Action(id);
  return a != nullptr && a->isChecked();
}

void PPopupMenu::EnableEntry(int id)
{
  if (QAction* a = Action(id))
    a->setEnabled(true);
}

void PPopupMenu::DisableEntry(int id)
{
  if (QAction* a = Action(id))
    a->setEnabled(false);
}

bool PPopupMenu::IsEntryEnabled(int id) const
{
  const QAction* a = Action(id);
  return a != nullptr && a->isEnabled();
}

void PPopupMenu::Activate(int id)
{
  if (QAction* a = Action(id))
    a->trigger(); // does nothing when disabled
}

} // namespace xcanvas
