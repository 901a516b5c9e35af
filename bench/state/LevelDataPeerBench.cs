// The peer of the level-file codec benchmark: mono's binary formatter writing a level record to
// memory and reading it back, as nrbf_bench.cpp does with ours.
//   peer.exe <levels> <round trips>
// prints the best mean time of one round trip over five timed batches, after a warm-up: wall
// time and processor time (of the whole process) [ns].
using System;
using System.Diagnostics;
using System.IO;
using System.Runtime.Serialization.Formatters.Binary;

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

static class Program {
  static int Main(string[] args) {
    if (args.Length != 2) {
      Console.Error.WriteLine("usage: peer.exe <levels> <round trips>");
      return 2;
    }
    int levels = int.Parse(args[0]), trips = int.Parse(args[1]);
    var d = new Game.LevelManager.LevelData();
    d.unlock = new bool[levels];
    for (int i = 0; i < levels / 3; ++i) d.unlock[i] = true;
    d.isGameStartedFirstTime = false;
    var formatter = new BinaryFormatter();
    var buffer = new MemoryStream();
    int opened = 0;
    Action trip = () => {
      buffer.SetLength(0);
      formatter.Serialize(buffer, d);
      buffer.Position = 0;
      var back = (Game.LevelManager.LevelData)formatter.Deserialize(buffer);
      opened += back.unlock.Length;
    };
    for (int i = 0; i < Math.Max(1000, trips / 5); ++i) trip();
    double best = double.MaxValue, bestCpu = double.MaxValue;
    var process = Process.GetCurrentProcess();
    for (int batch = 0; batch < 5; ++batch) {
      process.Refresh();
      TimeSpan cpu0 = process.TotalProcessorTime;
      var clock = Stopwatch.StartNew();
      for (int i = 0; i < trips; ++i) trip();
      best = Math.Min(best, clock.Elapsed.TotalMilliseconds * 1e6 / trips);
      process.Refresh();
      bestCpu = Math.Min(bestCpu, (process.TotalProcessorTime - cpu0).TotalMilliseconds * 1e6 / trips);
    }
    var c = System.Globalization.CultureInfo.InvariantCulture;
    Console.WriteLine(best.ToString("F1", c) + " " + bestCpu.ToString("F1", c));
    return opened > 0 ? 0 : 1;
  }
}
