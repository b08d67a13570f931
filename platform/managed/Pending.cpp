namespace Managed { class Image; void RegisterDelegateClasses(Image*) {} void RegisterCoroutineClasses(Image*) {} void RegisterCollectionClasses(Image*) {} }
