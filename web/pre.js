// Runs inside the game's module before main: in a browser the save folder is
// an IndexedDB-backed mount, read in full before the game starts; every save
// of the preference store then calls Module.htSyncSaves to write it back.
Module['preRun'] = [].concat(Module['preRun'] || [], function () {
  if (typeof indexedDB === 'undefined' || ENVIRONMENT_IS_NODE) return;
  FS.mkdir('/saves');
  FS.mount(IDBFS, {}, '/saves');
  addRunDependency('saves');
  FS.syncfs(true, function (err) {
    if (err) console.warn('herotrials: saves could not be read: ' + err);
    removeRunDependency('saves');
  });
});

// One sync at a time; a save during one is written by one more after it.
(function () {
  var busy = false, again = false;
  Module['htSyncSaves'] = function sync() {
    if (typeof IDBFS === 'undefined' || ENVIRONMENT_IS_NODE) return;
    if (busy) { again = true; return; }
    busy = true;
    FS.syncfs(false, function (err) {
      busy = false;
      if (err) console.warn('herotrials: saves could not be written: ' + err);
      if (Module['onSavesSynced']) Module['onSavesSynced'](err);
      if (again) { again = false; sync(); }
    });
  };
})();
