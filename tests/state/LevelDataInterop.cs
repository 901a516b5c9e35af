// Writes and reads level records with the binary formatter of mono, an implementation of the
// MS-NRBF format independent of ours. Used by interop_test.cpp.
//   interop.exe write <folder>     writes mono-<n>-<stars>.dat for every case
//   interop.exe read <file>...     prints one line per file: name, library, list, stars, flag
using System;
using System.IO;
using System.Runtime.Serialization;
using System.Runtime.Serialization.Formatters.Binary;
using System.Text;

namespace Game {
public class LevelManager {
  [Serializable]
  public class LevelData {
    public bool[] unlock;
    public int[] stars;
    public bool isGameStartedFirstTime = true;
  }
}
}

// Binds the class whatever library the file names (ours names the game's library), and
// remembers that name.
class AnyLibrary : SerializationBinder {
  public string library;
  public override Type BindToType(string assemblyName, string typeName) {
    if (typeName != "Game.LevelManager+LevelData") throw new SerializationException("unexpected type " + typeName);
    library = assemblyName;
    return typeof(Game.LevelManager.LevelData);
  }
}

static class Program {
  static readonly int[] Lengths = {0, 1, 10, 300};

  // The same patterns as interop_test.cpp.
  static Game.LevelManager.LevelData Make(int n, bool withStars) {
    var d = new Game.LevelManager.LevelData();
    d.unlock = new bool[n];
    for (int i = 0; i < n; ++i) d.unlock[i] = (i * 5 + n) % 7 < 3;
    if (withStars) {
      d.stars = new int[n];
      for (int i = 0; i < n; ++i) d.stars[i] = i * i - 5;
    }
    d.isGameStartedFirstTime = n % 2 == 0;
    return d;
  }

  static string Describe(Game.LevelManager.LevelData d) {
    var s = new StringBuilder();
    s.Append(" unlock=");
    if (d.unlock == null) s.Append("null");
    else foreach (bool b in d.unlock) s.Append(b ? '1' : '0');
    s.Append(" stars=");
    if (d.stars == null) s.Append("null");
    else s.Append(string.Join(",", d.stars));
    s.Append(" first=").Append(d.isGameStartedFirstTime ? 1 : 0);
    return s.ToString();
  }

  static int Main(string[] args) {
    if (args.Length >= 2 && args[0] == "write") {
      foreach (int n in Lengths)
        foreach (bool withStars in new[] {false, true}) {
          string path = Path.Combine(args[1], "mono-" + n + "-" + (withStars ? 1 : 0) + ".dat");
          using (var f = File.Create(path)) new BinaryFormatter().Serialize(f, Make(n, withStars));
        }
      return 0;
    }
    if (args.Length >= 2 && args[0] == "read") {
      for (int i = 1; i < args.Length; ++i) {
        var binder = new AnyLibrary();
        var formatter = new BinaryFormatter();
        formatter.Binder = binder;
        using (var f = File.OpenRead(args[i])) {
          var d = (Game.LevelManager.LevelData)formatter.Deserialize(f);
          Console.WriteLine(Path.GetFileName(args[i]) + " library=" + binder.library + Describe(d));
        }
      }
      return 0;
    }
    Console.Error.WriteLine("usage: interop.exe write <folder> | read <file>...");
    return 2;
  }
}
