// The page's side of the game, run before it starts.

// The saved state's folder, kept in the browser's store (IndexedDB): read in before the game starts, written back
// after each commit. When the store cannot be had, the game goes on and says so in its log.
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  FS.mkdir('/data');
  try {
    FS.mount(IDBFS, {}, '/data');
  } catch (e) {
    Module.storageProblem = 'cannot open the browser store: ' + e;
    return;
  }
  addRunDependency('saved-state');
  FS.syncfs(true, function (err) {
    if (err) Module.storageProblem = 'cannot read the browser store: ' + (err.message || err);
    removeRunDependency('saved-state');
  });
});

Module.persistSavedState = function () {
  FS.syncfs(false, function (err) {
    Module.ccall('qv_web_persisted', null, ['number', 'string'],
                 [err ? 0 : 1, err ? String(err.message || err) : '']);
  });
};

Module.firstPicture = Module.firstPicture || function () {};
Module.showProblem = Module.showProblem || function (why) { console.error(why); };
