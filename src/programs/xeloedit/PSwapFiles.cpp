/*
 * Exchanges the contents of two files in steps, each of which leaves a way back. Example: with A
 * in path and B in twin, A goes to the swap file, B to path and A to twin, and then the swap file
 * is removed. The first failing step ends the exchange with a message.
 */
#include "PSwapFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>

#include <string>

#include "PFileUtil.h"

namespace
{

bool Read(const QString& path, QByteArray& bytes)
{
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    return false;
  bytes = f.readAll();
  // readAll returns only bytes and cannot report a failure, so the error state is checked
  // afterwards.
  return f.error() == QFileDevice::NoError;
}

bool Write(const QString& path, const QByteArray& bytes)
{
  return pxelo::WriteFileAtomic(QFile::encodeName(path).toStdString(), bytes.toStdString());
}

QString CopyFailed(const QString& from, const QString& to)
{
  return QObject::tr("failed to copy %1 -> %2").arg(from, to);
}

QString RemoveFailed(const QString& path)
{
  return QObject::tr("failed to remove %1").arg(path);
}

} // namespace

PSwapResult SwapWithTwin(const QString& path, const QString& twin, const QString& swapFile, const PSwapFault& fault)
{
  auto fails = [&fault](PSwapStep step) { return fault && fault(step); };
  PSwapResult r;
  auto failure = [&r](const QString& message) {
    r.failed = true;
    r.message = message;
    return r;
  };

  if (QFileInfo::exists(swapFile) && (fails(PSwapStep::RemoveOldSwap) || !QFile::remove(swapFile)))
    return failure(RemoveFailed(swapFile));

  QByteArray pathText, twinText;
  if (fails(PSwapStep::Backup) || !QDir().mkpath(QFileInfo(swapFile).absolutePath()) || !Read(path, pathText) ||
      !Write(swapFile, pathText))
    return failure(CopyFailed(path, swapFile));

  if (fails(PSwapStep::WritePath) || !Read(twin, twinText) || !Write(path, twinText)) {
    // path has not been replaced yet and still holds its own text, so the backup can go.
    QFile::remove(swapFile);
    return failure(CopyFailed(twin, path));
  }

  if (fails(PSwapStep::WriteTwin) || !Write(twin, pathText)) {
    const QString message = CopyFailed(swapFile, twin);
    if (!fails(PSwapStep::RestorePath) && Write(path, pathText)) {
      QFile::remove(swapFile);
      return failure(message + "\n" + QObject::tr("Both files are as they were."));
    }
    // Here path already holds the twin's text, so the swap file is kept as the copy to recover
    // from.
    return failure(message + "\n" + QObject::tr("The text of %1 is kept in %2.").arg(path, swapFile));
  }
  r.exchanged = true;

  // A failure here sets failed although exchanged is already true, so callers must check both.
  if (fails(PSwapStep::RemoveSwap) || !QFile::remove(swapFile))
    return failure(RemoveFailed(swapFile));
  return r;
}
