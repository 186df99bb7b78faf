// Files a test writes into a temporary folder of its own, each under a new name, removed with the folder.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <utility>

class FilesInAFolder {
  public:
    // Files named stem1.suffix, stem2.suffix...
    explicit FilesInAFolder(QString stem = QStringLiteral("file"), QString suffix = QStringLiteral(".json"))
        : stem(std::move(stem)), suffix(std::move(suffix)) {}

    // A new file of the folder holding `contents`; its path.
    QString With(const QByteArray& contents) {
        const QString name = folder.filePath(stem + QString::number(++files) + suffix);
        QFile file(name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
        file.write(contents);
        return name;
    }
    QString Path(const QString& name) const { return folder.filePath(name); }
    QString Folder() const { return folder.path(); }

  private:
    const QString stem, suffix;
    QTemporaryDir folder;
    int files = 0;
};
